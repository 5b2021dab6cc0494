#include "fatrescue/BootRecordAnalysis.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "fatrescue/FATData.h"
#include "platform/ErrorCodes.h"

namespace {

// The searches read this much at a time and test the sectors in memory.
constexpr uint32_t kSearchBlockBytes = 1u << 20;
// The share of the card the searches cover.
constexpr double kSearchedShare = 0.005;

bool cardHasGone(unsigned long code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_NOT_READY; }

// Runs a read; false when it failed on this sector only, the failure passed on when the card has gone.
template <typename Read>
bool readTolerantly(Read read) {
  try {
    read();
    return true;
  } catch (const QzIOException& error) {
    if (cardHasGone(error.getErrorCode())) throw;
    return false;
  }
}

}  // namespace

BootRecordAnalysis::BootRecordAnalysis(QzSectorStream* stream) : m_stream(stream) {}

uint32_t BootRecordAnalysis::defaultSectorSize() const { return m_stream->getDefaultNumberOfBytesPerSector(); }

// A device sector may be larger than a record (2048 bytes): read it whole and keep its first 512.
void BootRecordAnalysis::readRecordSector(unsigned char (&record)[kBootRecordBytes], uint64_t lba) const {
  std::vector<unsigned char> buffer(std::max(defaultSectorSize(), kBootRecordBytes));
  m_stream->ReadSector(buffer.data(), static_cast<uint32_t>(buffer.size()), lba, 1, false);
  std::memcpy(record, buffer.data(), kBootRecordBytes);
}

void BootRecordAnalysis::readMBR(MBRData& mbr) const { readRecordSector(mbr.sector, 0); }

void BootRecordAnalysis::readPBR(PBRData& pbr, uint64_t lba) const { readRecordSector(pbr.sector, lba); }

void BootRecordAnalysis::readBSR(BSRData& bsr, uint64_t lba) const {
  bsr.lba = lba;
  readRecordSector(bsr.sector, lba);
}

int BootRecordAnalysis::checkMBR(MBRData& mbr) const {
  if (readTolerantly([&] { readMBR(mbr); })) return mbr.check();
  std::memset(mbr.sector, 0, sizeof mbr.sector);
  mbr.valid = 0;
  return 0;
}

int BootRecordAnalysis::checkPBR(PBRData& pbr, uint64_t lba) const {
  if (!readTolerantly([&] { readPBR(pbr, lba); })) {
    std::memset(pbr.sector, 0, sizeof pbr.sector);
    pbr.fat1xValid = pbr.fat32Valid = 0;
    return 0;
  }
  const int fat32 = pbr.checkFAT32(defaultSectorSize());
  const int fat1x = pbr.checkFAT12Or16(defaultSectorSize());
  return fat32 || fat1x ? 1 : 0;
}

int BootRecordAnalysis::checkBSR(BSRData& bsr, uint64_t lba) const {
  if (readTolerantly([&] { readBSR(bsr, lba); })) return bsr.check(defaultSectorSize());
  std::memset(bsr.sector, 0, sizeof bsr.sector);
  bsr.valid = 0;
  return 0;
}

// The searches test device sectors as records, so the device's sectors must be of the default size.
bool BootRecordAnalysis::deviceSectorsAreDefault() const {
  return m_stream->getNumberOfBytesPerSector() == defaultSectorSize();
}

// The last sector searched, inclusive.
uint64_t BootRecordAnalysis::searchLimit() const {
  return static_cast<uint64_t>(static_cast<double>(m_lastSector) * kSearchedShare);
}

// Hands sectors 0 to the limit to the test in order until it answers true; false when none did or
// on cancel. The sectors are read a block at a time; a block that fails is read again sector by
// sector, so that the result is that of reading one sector at a time: a sector that cannot be read
// is skipped, and a card that has gone ends the search with its error.
bool BootRecordAnalysis::searchSectors(const SectorTest& test) const {
  const uint32_t sectorSize = defaultSectorSize();
  // A stream closed under the search (a cancel closes it behind a worker it abandons) has no sectors:
  // the card has gone, as its first read would say.
  if (sectorSize == 0) QZ_THROW(ERROR_NOT_READY, __LINE__);
  const uint32_t blockSectors = kSearchBlockBytes / sectorSize;
  const uint64_t limit = searchLimit();
  std::vector<unsigned char> block(kSearchBlockBytes);
  for (uint64_t first = 0; first <= limit; first += blockSectors) {
    if (m_cancel) return false;
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(blockSectors, limit - first + 1));
    const bool blockRead = readSearchBlock(block.data(), first, count);
    for (uint32_t k = 0; k < count; ++k) {
      if (m_cancel) return false;
      unsigned char* sector = block.data() + static_cast<size_t>(k) * sectorSize;
      if (!blockRead && !readSearchSector(sector, first + k)) continue;
      if (test(first + k, sector)) return true;
    }
  }
  return false;
}

// Sectors past the end of the card read as zeros, as a read into a zeroed record would leave them.
bool BootRecordAnalysis::readSearchBlock(unsigned char* block, uint64_t first, uint32_t count) const {
  const uint32_t bytes = count * defaultSectorSize();
  std::memset(block, 0, bytes);
  try {
    m_stream->ReadSector(block, bytes, first, count, false);
    return true;
  } catch (const QzIOException&) {
    return false;
  }
}

bool BootRecordAnalysis::readSearchSector(unsigned char* sector, uint64_t lba) const {
  const uint32_t sectorSize = defaultSectorSize();
  std::memset(sector, 0, sectorSize);
  return readTolerantly([&] { m_stream->ReadSector(sector, sectorSize, lba, 1, false); });
}

// A FAT32 boot sector found at lba is the main copy when its backup tests valid, else taken for the
// backup itself. The main copy comes first on the card, so a backup distance beyond lba means that
// the one found is the main copy whose backup is damaged.
uint64_t BootRecordAnalysis::fat32VolumeStart(const PBRData& found, uint64_t lba) const {
  const uint32_t backupDistance = found.getBackupBootSector();
  if (backupDistance == 0) return lba;
  PBRData backup;
  const bool backupValid =
      readTolerantly([&] { readPBR(backup, lba + backupDistance); }) && backup.checkFAT32(defaultSectorSize());
  if (backupValid || backupDistance > lba) return lba;
  return lba - backupDistance;
}

int BootRecordAnalysis::searchFATBootSector(PBRData& pbr, MBRData& mbr) const {
  if (!deviceSectorsAreDefault()) QZ_THROW(ERROR_INVALID_DATA, 335);
  const uint32_t sectorSize = defaultSectorSize();
  const bool found = searchSectors([&](uint64_t lba, const unsigned char* sector) {
    std::memcpy(pbr.sector, sector, kBootRecordBytes);
    if (pbr.checkFAT32(sectorSize)) {
      mbr.setPartition(FAT_TYPE_FAT32_LBA, static_cast<uint32_t>(fat32VolumeStart(pbr, lba)));
    } else if (pbr.checkFAT12Or16(sectorSize)) {
      mbr.setPartition(pbr.getFAT1xPartitionType(m_lastSector), static_cast<uint32_t>(lba));
    } else {
      return false;
    }
    mbr.synthesized = 1;
    return true;
  });
  if (!found) std::memset(pbr.sector, 0, sizeof pbr.sector);
  return found ? 1 : 0;
}

int BootRecordAnalysis::searchExFATBootSector(BSRData& bsr, MBRData& mbr) const {
  if (!deviceSectorsAreDefault()) QZ_THROW(ERROR_INVALID_DATA, 450);
  const uint32_t sectorSize = defaultSectorSize();
  const bool found = searchSectors([&](uint64_t lba, const unsigned char* sector) {
    std::memcpy(bsr.sector, sector, kBootRecordBytes);
    bsr.lba = lba;
    if (!bsr.check(sectorSize)) return false;
    mbr.setPartition(FAT_TYPE_EXFAT, static_cast<uint32_t>(lba));
    return true;
  });
  if (!found) std::memset(bsr.sector, 0, sizeof bsr.sector);
  return found ? 1 : 0;
}

FILE_SYSTEM_KIND BootRecordAnalysis::analyzeFileSystem(const std::shared_ptr<MBRData>& mbr,
                                                       const std::shared_ptr<PBRData>& pbr,
                                                       const std::shared_ptr<BSRData>& bsr) {
  std::memset(mbr->sector, 0, sizeof mbr->sector);
  std::memset(pbr->sector, 0, sizeof pbr->sector);
  std::memset(bsr->sector, 0, sizeof bsr->sector);
  m_lastSector = m_stream->ComputeAvailableLastSector();

  if (!checkMBR(*mbr)) {
    if (searchFATBootSector(*pbr, *mbr)) return FILE_SYSTEM_FAT;
    if (searchExFATBootSector(*bsr, *mbr)) return FILE_SYSTEM_EXFAT;
    return FILE_SYSTEM_NONE;
  }

  const uint64_t start = mbr->getPartitionStartLBA();
  if (mbr->getRawPartitionType() == FAT_TYPE_EXFAT) {
    if (checkBSR(*bsr, start) || searchExFATBootSector(*bsr, *mbr)) return FILE_SYSTEM_EXFAT;
    if (checkPBR(*pbr, start)) return FILE_SYSTEM_FAT;
  } else {
    if (checkPBR(*pbr, start) || searchFATBootSector(*pbr, *mbr)) return FILE_SYSTEM_FAT;
    if (searchExFATBootSector(*bsr, *mbr)) return FILE_SYSTEM_EXFAT;
  }

  // Nothing found where the valid MBR points: its type decides, and the engine rebuilds.
  switch (mbr->getPartitionType()) {
    case FAT_TYPE_FAT12:
    case FAT_TYPE_FAT16_SMALL:
    case FAT_TYPE_FAT16:
    case FAT_TYPE_FAT32:
    case FAT_TYPE_FAT32_LBA: return FILE_SYSTEM_FAT;
    case FAT_TYPE_EXFAT: return FILE_SYSTEM_EXFAT;
    default: QZ_THROW(ERROR_NOT_SUPPORTED, 144);
  }
}
