// Boot-record analysis on cards made by the real tools: sfdisk writes the partition tables,
// mkfs.fat and mkfs.exfat the volumes, blkid confirms what lies where before a test damages it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "fatrescue/BootRecordAnalysis.h"
#include "platform/ErrorCodes.h"
#include "tests/support/Command.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/ScriptedDisk.h"
#include "tests/support/TempDir.h"

using testsupport::errorOf;
using testsupport::runOrFail;
using testsupport::shellQuote;

namespace {

constexpr uint64_t kPartitionStart = 2048;
constexpr int kNoMBR = -1;

enum class Damage {
  None,
  ZeroBootSector,    // the volume's first sector
  ZeroFAT32Backup,   // sector 6 of the volume
};

struct BootCase {
  const char* name;
  const char* fileSystem;  // "fat12", "fat16", "fat32", "exfat", or "" for an empty partition
  int partitionType;       // written by sfdisk; kNoMBR for a card that starts with its volume
  Damage damage = Damage::None;
  // expected
  FILE_SYSTEM_KIND kind = FILE_SYSTEM_NONE;
  uint32_t type = 0;
  uint64_t startPastVolume = 0;  // the first sector found, counted from the volume's real start
  int synthesized = 0;
  bool bootRecordValid = true;  // the boot record of the kind found is valid after the analysis
  uint32_t error = 0;
};

uint32_t volumeKiB(const std::string& fileSystem) {
  if (fileSystem == "fat12") return 4 * 1024;
  if (fileSystem == "fat32") return 64 * 1024;
  return 32 * 1024;
}

// What blkid finds at a byte offset of an image: TYPE and VERSION.
std::map<std::string, std::string> probe(const std::string& image, uint64_t offset) {
  const auto result = testsupport::runCommand("timeout 60 blkid -p -O " + std::to_string(offset) + " -o export " +
                                              shellQuote(image) + " 2>/dev/null");
  std::map<std::string, std::string> values;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

void expectConfirmed(const std::string& image, uint64_t offset, const std::string& fileSystem) {
  const auto found = probe(image, offset);
  if (fileSystem.empty()) {
    EXPECT_EQ(found.count("TYPE"), 0u) << "blkid finds a volume where there should be none";
  } else if (fileSystem == "exfat") {
    EXPECT_EQ(found.count("TYPE") ? found.at("TYPE") : "", "exfat");
  } else {
    EXPECT_EQ(found.count("TYPE") ? found.at("TYPE") : "", "vfat");
    EXPECT_EQ(found.count("VERSION") ? found.at("VERSION") : "", "FAT" + fileSystem.substr(3));
  }
}

void writeVolume(const std::string& image, const std::string& fileSystem, uint64_t start, const std::string& scratch) {
  const std::string kib = std::to_string(volumeKiB(fileSystem));
  if (fileSystem == "exfat") {
    testsupport::createImage(scratch, uint64_t{volumeKiB(fileSystem)} * 1024);
    runOrFail("mkfs.exfat " + shellQuote(scratch) + " >/dev/null");
    runOrFail("dd if=" + shellQuote(scratch) + " of=" + shellQuote(image) + " bs=512 seek=" + std::to_string(start) +
              " conv=notrunc status=none");
  } else if (!fileSystem.empty()) {
    const std::string options = "-F " + fileSystem.substr(3) + (fileSystem == "fat32" ? " -s 1" : "");
    runOrFail("mkfs.fat --offset=" + std::to_string(start) + " " + options + " " + shellQuote(image) + " " + kib +
              " >/dev/null 2>&1");
  }
}

void writePartitionTable(const std::string& image, uint64_t sectors, int type) {
  std::ostringstream script;
  script << "start=" << kPartitionStart << ", size=" << sectors << ", type=" << std::hex << type;
  runOrFail("echo " + shellQuote(script.str()) + " | sfdisk -q --no-reread --no-tell-kernel " + shellQuote(image) +
            " >/dev/null");
}

class BootAnalysis : public testing::Test {
 protected:
  void SetUp() override { QzSectorStream::ReleaseInstance(); }
  void TearDown() override {
    m_drive.reset();
    QzSectorStream::ReleaseInstance();
  }

  // Opens the image as drive E: and analyses it.
  FILE_SYSTEM_KIND analyze(const std::string& image, std::vector<platform::SectorFault> faults = {},
                           uint32_t sectorSize = 0) {
    platform::DriveEntry drive;
    drive.letter = 'E';
    drive.volumePath = drive.diskPath = image;
    drive.image = true;
    drive.sectorSize = sectorSize;
    drive.faults = std::move(faults);
    return analyzeDrive(std::move(drive));
  }

  FILE_SYSTEM_KIND analyzeDrive(platform::DriveEntry drive) {
    openDrive(std::move(drive));
    return m_analysis->analyzeFileSystem(m_mbr, m_pbr, m_bsr);
  }

  void openDrive(platform::DriveEntry drive) {
    QzSectorStream::ReleaseInstance();
    m_drive.reset();
    m_drive = std::make_unique<testsupport::ScopedDrive>(std::move(drive));
    QzSectorStream::GetInstance()->OpenDrive('E');
    m_analysis = std::make_unique<BootRecordAnalysis>(QzSectorStream::GetInstance());
    m_analysis->setCancel(m_cancel);
  }

  testsupport::TempDir m_dir;
  std::unique_ptr<testsupport::ScopedDrive> m_drive;
  std::unique_ptr<BootRecordAnalysis> m_analysis;
  std::shared_ptr<MBRData> m_mbr = std::make_shared<MBRData>();
  std::shared_ptr<PBRData> m_pbr = std::make_shared<PBRData>();
  std::shared_ptr<BSRData> m_bsr = std::make_shared<BSRData>();
  int m_cancel = 0;
};

class BootAnalysisOfRealCards : public BootAnalysis, public testing::WithParamInterface<BootCase> {};

void PrintTo(const BootCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

TEST_P(BootAnalysisOfRealCards, FindsTheKindTypeAndFirstSector) {
  const BootCase& c = GetParam();
  REQUIRE_TOOL("sfdisk");
  REQUIRE_TOOL("mkfs.fat");
  REQUIRE_TOOL("mkfs.exfat");
  REQUIRE_TOOL("blkid");
  const std::string image = m_dir.file("card.img");
  const std::string fileSystem = c.fileSystem;
  const uint64_t volumeSectors = uint64_t{volumeKiB(fileSystem)} * 2;
  const uint64_t volumeStart = c.partitionType == kNoMBR ? 0 : kPartitionStart;
  testsupport::createImage(image, (volumeStart + volumeSectors) * 512);
  if (c.partitionType != kNoMBR) writePartitionTable(image, volumeSectors, c.partitionType);
  writeVolume(image, fileSystem, volumeStart, m_dir.file("volume.img"));
  expectConfirmed(image, volumeStart * 512, fileSystem);

  if (c.damage == Damage::ZeroBootSector) testsupport::writeBytes(image, volumeStart * 512, std::vector<uint8_t>(512));
  if (c.damage == Damage::ZeroFAT32Backup)
    testsupport::writeBytes(image, (volumeStart + 6) * 512, std::vector<uint8_t>(512));

  const std::string before = testsupport::fileDigest(image);
  if (c.error) {
    EXPECT_EQ(errorOf([&] { analyze(image); }), c.error);
  } else {
    EXPECT_EQ(analyze(image), c.kind);
    if (c.kind != FILE_SYSTEM_NONE) {
      EXPECT_EQ(m_mbr->getRawPartitionType(), c.type);
      EXPECT_EQ(m_mbr->getPartitionStartLBA(), volumeStart + c.startPastVolume);
    }
    EXPECT_EQ(m_mbr->synthesized, c.synthesized);
    if (c.kind == FILE_SYSTEM_FAT) {
      EXPECT_EQ(m_pbr->fat1xValid || m_pbr->fat32Valid, c.bootRecordValid);
    }
    if (c.kind == FILE_SYSTEM_EXFAT) {
      EXPECT_EQ(m_bsr->valid != 0, c.bootRecordValid);
      EXPECT_EQ(m_bsr->lba, volumeStart + c.startPastVolume);
    }
  }
  EXPECT_EQ(testsupport::fileDigest(image), before) << "the analysis wrote to the card";
}

INSTANTIATE_TEST_SUITE_P(
    Cards, BootAnalysisOfRealCards,
    testing::Values(
        BootCase{.name = "fat12_mbr", .fileSystem = "fat12", .partitionType = 0x01, .kind = FILE_SYSTEM_FAT, .type = 0x01},
        BootCase{.name = "fat16_mbr", .fileSystem = "fat16", .partitionType = 0x06, .kind = FILE_SYSTEM_FAT, .type = 0x06},
        BootCase{.name = "fat32_mbr", .fileSystem = "fat32", .partitionType = 0x0C, .kind = FILE_SYSTEM_FAT, .type = 0x0C},
        BootCase{.name = "fat12_superfloppy", .fileSystem = "fat12", .partitionType = kNoMBR, .kind = FILE_SYSTEM_FAT,
                 .type = 0x01, .synthesized = 1},
        BootCase{.name = "fat16_superfloppy", .fileSystem = "fat16", .partitionType = kNoMBR, .kind = FILE_SYSTEM_FAT,
                 .type = 0x06, .synthesized = 1},
        BootCase{.name = "fat32_superfloppy", .fileSystem = "fat32", .partitionType = kNoMBR, .kind = FILE_SYSTEM_FAT,
                 .type = 0x0C, .synthesized = 1},
        // Nothing where the MBR points: its type decides, and the engine rebuilds the rest.
        BootCase{.name = "fat16_mbr_boot_sector_zeroed", .fileSystem = "fat16", .partitionType = 0x06,
                 .damage = Damage::ZeroBootSector, .kind = FILE_SYSTEM_FAT, .type = 0x06, .bootRecordValid = false},
        BootCase{.name = "fat16_superfloppy_boot_sector_zeroed", .fileSystem = "fat16", .partitionType = kNoMBR,
                 .damage = Damage::ZeroBootSector, .kind = FILE_SYSTEM_NONE},
        // Found only as the backup copy six sectors in.
        BootCase{.name = "fat32_found_by_its_backup", .fileSystem = "fat32", .partitionType = kNoMBR,
                 .damage = Damage::ZeroBootSector, .kind = FILE_SYSTEM_FAT, .type = 0x0C, .synthesized = 1},
        // The main copy at sector 0 with a damaged backup must not be placed six sectors before the card.
        BootCase{.name = "fat32_backup_damaged", .fileSystem = "fat32", .partitionType = kNoMBR,
                 .damage = Damage::ZeroFAT32Backup, .kind = FILE_SYSTEM_FAT, .type = 0x0C, .synthesized = 1},
        BootCase{.name = "extended_partition_without_volume", .fileSystem = "", .partitionType = 0x0F,
                 .error = ERROR_NOT_SUPPORTED},
        BootCase{.name = "exfat_type_holding_fat16", .fileSystem = "fat16", .partitionType = 0x07,
                 .kind = FILE_SYSTEM_FAT, .type = 0x07},
        BootCase{.name = "exfat_mbr", .fileSystem = "exfat", .partitionType = 0x07, .kind = FILE_SYSTEM_EXFAT,
                 .type = 0x07},
        BootCase{.name = "exfat_superfloppy", .fileSystem = "exfat", .partitionType = kNoMBR,
                 .kind = FILE_SYSTEM_EXFAT, .type = 0x07},
        // The backup boot region begins 12 sectors in; the exFAT engine finds its way back to the main one.
        BootCase{.name = "exfat_main_boot_sector_zeroed", .fileSystem = "exfat", .partitionType = kNoMBR,
                 .damage = Damage::ZeroBootSector, .kind = FILE_SYSTEM_EXFAT, .type = 0x07, .startPastVolume = 12}),
    [](const testing::TestParamInfo<BootCase>& param) { return std::string(param.param.name); });

namespace {

// A FAT12 superfloppy of the given size whose boot sector does not name its type.
struct UnnamedTypeCase {
  uint64_t cardSectors;
  uint32_t type;
};

void PrintTo(const UnnamedTypeCase& c, std::ostream* os) { *os << c.cardSectors << " sectors"; }

class UnnamedFAT1xType : public BootAnalysis, public testing::WithParamInterface<UnnamedTypeCase> {};

}  // namespace

// Without a name the card's size decides: FAT12 up to 4086 clusters by the last sector.
TEST_P(UnnamedFAT1xType, IsFAT12ExactlyUpTo4086Clusters) {
  REQUIRE_TOOL("mkfs.fat");
  const std::string image = m_dir.file("card.img");
  testsupport::createImage(image, GetParam().cardSectors * 512);
  runOrFail("mkfs.fat -F 12 -s 1 " + shellQuote(image) + " >/dev/null");
  testsupport::writeBytes(image, 0x36, std::vector<uint8_t>(8, ' '));
  EXPECT_EQ(analyze(image), FILE_SYSTEM_FAT);
  EXPECT_EQ(m_mbr->getRawPartitionType(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Sizes, UnnamedFAT1xType,
                         testing::Values(UnnamedTypeCase{4087, 0x01}, UnnamedTypeCase{4088, 0x06}));

namespace {

class SearchLimit : public BootAnalysis, public testing::WithParamInterface<uint64_t> {};

}  // namespace

// The search covers sectors 0 to trunc(last sector x 0.005), both included.
TEST_P(SearchLimit, IsInclusive) {
  REQUIRE_TOOL("mkfs.fat");
  REQUIRE_TOOL("blkid");
  constexpr uint64_t kCardSectors = 200001;  // last sector 200000: the search ends at sector 1000
  const uint64_t volumeStart = GetParam();
  const std::string image = m_dir.file("card.img");
  testsupport::createImage(image, kCardSectors * 512);
  runOrFail("mkfs.fat --offset=" + std::to_string(volumeStart) + " -F 16 " + shellQuote(image) +
            " 16384 >/dev/null 2>&1");
  expectConfirmed(image, volumeStart * 512, "fat16");
  const bool inRange = volumeStart <= 1000;
  EXPECT_EQ(analyze(image), inRange ? FILE_SYSTEM_FAT : FILE_SYSTEM_NONE);
  if (inRange) {
    EXPECT_EQ(m_mbr->getPartitionStartLBA(), volumeStart);
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, SearchLimit, testing::Values(1000u, 1001u));

namespace {

struct FaultCase {
  const char* name;
  uint64_t sector;
  uint32_t code;
  FILE_SYSTEM_KIND kind;  // when the search ends normally
  uint32_t error;         // when it does not
};

// A FAT32 superfloppy whose main boot sector is zeroed, so that its backup at sector 6 must be found
// inside the first block the search reads.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SearchReadFaults : public BootAnalysis, public testing::WithParamInterface<FaultCase> {
 protected:
  std::string backupOnlyCard() {
    const std::string image = m_dir.file("card.img");
    testsupport::createImage(image, 64ull << 20);
    runOrFail("mkfs.fat -F 32 -s 1 " + shellQuote(image) + " >/dev/null");
    testsupport::writeBytes(image, 0, std::vector<uint8_t>(512));
    return image;
  }
};

}  // namespace

// A block that fails is read again sector by sector: the results are those of one read a sector.
TEST_P(SearchReadFaults, GiveTheResultsOfReadingOneSectorAtATime) {
  REQUIRE_TOOL("mkfs.fat");
  const FaultCase& c = GetParam();
  const std::string image = backupOnlyCard();
  const std::vector<platform::SectorFault> faults{{c.sector, c.sector, c.code}};
  if (c.error) {
    EXPECT_EQ(errorOf([&] { analyze(image, faults); }), c.error);
    return;
  }
  EXPECT_EQ(analyze(image, faults), c.kind);
  if (c.kind == FILE_SYSTEM_FAT) {
    EXPECT_EQ(m_mbr->getPartitionStartLBA(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SearchReadFaults,
    testing::Values(FaultCase{"defect_before_the_hit_is_skipped", 3, ERROR_INVALID_DATA, FILE_SYSTEM_FAT, 0},
                    FaultCase{"defect_on_the_hit_hides_it", 6, ERROR_INVALID_FUNCTION, FILE_SYSTEM_NONE, 0},
                    FaultCase{"card_gone_before_the_hit_ends_the_search", 3, ERROR_NOT_READY, FILE_SYSTEM_NONE,
                              ERROR_NOT_READY}),
    [](const testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

TEST_F(BootAnalysis, CancelEndsTheSearchEmpty) {
  REQUIRE_TOOL("mkfs.fat");
  const std::string image = m_dir.file("card.img");
  testsupport::createImage(image, 64ull << 20);
  runOrFail("mkfs.fat -F 32 -s 1 " + shellQuote(image) + " >/dev/null");
  testsupport::writeBytes(image, 0, std::vector<uint8_t>(512));
  m_cancel = 1;
  EXPECT_EQ(analyze(image), FILE_SYSTEM_NONE);
  EXPECT_EQ(std::vector<uint8_t>(m_pbr->sector, m_pbr->sector + 512), std::vector<uint8_t>(512));
  EXPECT_EQ(m_mbr->synthesized, 0);
}

// A cancel closes the stream behind a worker it abandons; the worker's next search finds the card gone.
TEST_F(BootAnalysis, ASearchOfAStreamClosedUnderItFindsTheCardGone) {
  const std::string image = m_dir.file("card.img");
  testsupport::createImage(image, 4ull << 20);
  EXPECT_EQ(analyze(image), FILE_SYSTEM_NONE);
  QzSectorStream::GetInstance()->CloseDrive();
  for (const bool exFAT : {false, true}) {
    SCOPED_TRACE(exFAT ? "exFAT" : "FAT");
    try {
      exFAT ? m_analysis->searchExFATBootSector(*m_bsr, *m_mbr) : m_analysis->searchFATBootSector(*m_pbr, *m_mbr);
      ADD_FAILURE() << "the search of a closed stream ended";
    } catch (const QzIOException& error) {
      EXPECT_EQ(error.getErrorCode(), ERROR_NOT_READY);
    }
  }
}

// The searches read the card a megabyte at a time; only a block that fails is read sector by sector.
TEST_F(BootAnalysis, SearchesReadInBlocksAndOnlyAFailingBlockSectorBySector) {
  constexpr uint64_t kSectors = 1000000;  // both searches cover sectors 0 to 4999
  auto disk = std::make_shared<testsupport::ScriptedDisk>(kSectors, 512);
  EXPECT_EQ(analyzeDrive(testsupport::providedDrive('E', disk)), FILE_SYSTEM_NONE);
  EXPECT_LT(disk->readLengths().size(), 30u);

  disk->failure = [](uint64_t sector) { return sector == 3000 ? ERROR_INVALID_DATA : 0u; };
  disk->clearLog();
  EXPECT_EQ(analyzeDrive(testsupport::providedDrive('E', disk)), FILE_SYSTEM_NONE);
  const auto lengths = disk->readLengths();
  const auto singleSectors = std::count(lengths.begin(), lengths.end(), 512u);
  EXPECT_GE(singleSectors, 2 * 2048);  // the block of sectors 2048 to 4095, in each search
  EXPECT_LT(lengths.size(), 2 * 2048 + 30u);
}

// On a card of 2048-byte sectors each record keeps the first 512 bytes of its sector.
TEST_F(BootAnalysis, CardWith2048ByteSectors) {
  REQUIRE_TOOL("sfdisk");
  REQUIRE_TOOL("mkfs.fat");
  REQUIRE_TOOL("blkid");
  const std::string image = m_dir.file("card.img");
  constexpr uint64_t kStart = 256;  // in sectors of 2048 bytes
  testsupport::createImage(image, 40ull << 20);
  // sfdisk counts in 512-byte sectors; the entry's numbers are read back in 2048-byte ones.
  runOrFail("echo 'start=256, size=10240, type=6' | sfdisk -q --no-reread --no-tell-kernel " + shellQuote(image) +
            " >/dev/null");
  runOrFail("mkfs.fat --offset=256 -S 2048 -s 1 -F 16 " + shellQuote(image) + " 20480 >/dev/null 2>&1");
  expectConfirmed(image, kStart * 2048, "fat16");
  EXPECT_EQ(analyze(image, {}, 2048), FILE_SYSTEM_FAT);
  EXPECT_EQ(m_mbr->valid, 1);
  EXPECT_EQ(m_mbr->getPartitionStartLBA(), kStart);
  EXPECT_EQ(m_pbr->fat1xValid, 1);
  EXPECT_EQ(m_pbr->getBytesPerSector(), 2048u);
}

// Sectors larger than the default size cannot be tested as records: the searches refuse them.
TEST_F(BootAnalysis, SearchesOnSectorsOfAnotherSizeAreInvalidData) {
  openDrive(testsupport::memoryDrive('E', std::vector<uint8_t>(4 << 20), 4096));
  const std::vector<std::pair<std::function<void()>, uint32_t>> searches{
      {[&] { m_analysis->searchFATBootSector(*m_pbr, *m_mbr); }, 335},
      {[&] { m_analysis->searchExFATBootSector(*m_bsr, *m_mbr); }, 450}};
  for (const auto& [search, line] : searches) {
    try {
      search();
      ADD_FAILURE() << "the search ran";
    } catch (const QzIOException& error) {
      EXPECT_EQ(error.getErrorCode(), ERROR_INVALID_DATA);
      EXPECT_STREQ(error.getErrorFileName(), "BootRecordAnalysis.cpp");
      EXPECT_EQ(error.getErrorLineNo(), line);
    }
  }
}
