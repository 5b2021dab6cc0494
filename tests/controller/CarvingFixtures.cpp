/*
 * Builds the world a carving test runs in: card bytes with probe files in them, a FAT32 table, a
 * folder of plug-ins and an engine wired to all three. The engine's reads reach the card through a
 * disk object that shares it, so a test can change the bytes, the failure rule or the hook after
 * the drive is open. The read and write logs sit behind the card's mutex, since a worker thread
 * may read while the test looks. Bytes, rule and hook have no lock and should be set while no run
 * is going on.
 */
#include "tests/controller/CarvingFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/QzSectorStream.h"
#include "fatrescue/FATData.h"
#include "platform/LastError.h"
#include "tests/support/ImageFile.h"

namespace carvingtest {

namespace {

class ProbeDisk final : public platform::Disk {
 public:
  explicit ProbeDisk(std::shared_ptr<ProbeCard> card) : m_card(std::move(card)) {}

  uint64_t length() const override { return m_card->bytes.size(); }
  uint32_t sectorSize() const override { return kSectorSize; }

  // The hook runs first and the read is logged before the failure rule is asked, so failed reads
  // are in the log too. The sector count rounds up: 513 bytes from a sector's start count as 2
  // sectors.
  bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) override {
    const ReadCall call{offset / kSectorSize, (length + kSectorSize - 1) / kSectorSize};
    m_card->beforeRead(call);
    m_card->logRead(call);
    bytesRead = 0;
    // One failing sector fails the whole read with no bytes delivered, so a caller has to split
    // the read to get at the good sectors.
    for (uint64_t sector = call.firstSector; sector < call.firstSector + call.sectors; ++sector) {
      if (const uint32_t code = m_card->failure(sector)) {
        platform::setLastError(code);
        return false;
      }
    }
    const uint64_t size = m_card->bytes.size();
    // A read over the card's end is cut short, and one that starts behind the end succeeds with 0
    // bytes.
    bytesRead = offset >= size ? 0 : static_cast<uint32_t>(std::min<uint64_t>(length, size - offset));
    if (bytesRead) std::memcpy(buffer, m_card->bytes.data() + offset, bytesRead);
    return true;
  }

  bool writeAt(uint64_t, const void*, uint32_t, uint32_t&) override {
    m_card->logWrite();
    platform::setLastError(5);
    return false;
  }

 private:
  std::shared_ptr<ProbeCard> m_card;
};

}  // namespace

// shared_from_this needs the card to be owned by a shared_ptr, so tests make it with make_shared.
std::unique_ptr<platform::Disk> ProbeCard::open() {
  return std::make_unique<ProbeDisk>(std::static_pointer_cast<ProbeCard>(shared_from_this()));
}

// The copy made under the lock lets a test walk the list while a worker goes on logging.
std::vector<ReadCall> ProbeCard::reads() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_reads;
}

void ProbeCard::clearReads() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_reads.clear();
}

void ProbeCard::logRead(const ReadCall& call) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_reads.push_back(call);
}

size_t ProbeCard::writes() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_writes;
}

void ProbeCard::logWrite() {
  std::lock_guard<std::mutex> guard(m_mutex);
  ++m_writes;
}

void layProbeFile(Bytes& card, const ProbeFile& file) {
  const uint64_t start = file.sector * kSectorSize;
  const uint64_t end = std::min<uint64_t>(card.size(), start + file.startOffset + file.fileSize);
  // The pattern depends on the sector, so equal offsets in files at different sectors mostly
  // differ: byte 100 of a file at sector 10 is 710 modulo 256, which is 198. The header goes over
  // it last, and unlike the pattern it is not cut at the card's end.
  for (uint64_t i = start; i < end; ++i) card[i] = static_cast<uint8_t>((i - start) * 7 + file.sector);
  ProbeHeader header{};
  std::memcpy(header.signature, kProbeSignature, sizeof header.signature);
  header.acceptedBy = file.acceptedBy;
  header.flags = file.flags;
  header.fileSize = file.fileSize;
  header.startOffset = file.startOffset;
  header.extraDelta = file.extraDelta;
  header.extraSize = file.extraSize;
  std::memcpy(card.data() + start, &header, sizeof header);
}

Bytes cardBytes(const Bytes& card, uint64_t sector, uint64_t offset, uint64_t size) {
  const uint64_t start = sector * kSectorSize + offset;
  return Bytes(card.begin() + static_cast<ptrdiff_t>(start), card.begin() + static_cast<ptrdiff_t>(start + size));
}

Bytes chainBytes(const Bytes& card, const FATTableInfo& table, const ClusterList& clusters, uint64_t sectorOffset,
                 uint64_t startOffset, uint64_t size) {
  const uint64_t clusterBytes = uint64_t{table.getSectorPerCluster()} * kSectorSize;
  Bytes chain;
  for (const uint32_t cluster : clusters) {
    const uint64_t start = table.convertClusterToLBA(cluster) * kSectorSize;
    chain.insert(chain.end(), card.begin() + static_cast<ptrdiff_t>(start),
                 card.begin() + static_cast<ptrdiff_t>(start + clusterBytes));
  }
  // Both offsets count from the first cluster's start: sector 5 and 200 bytes skip 2760 bytes of
  // the joined clusters.
  const uint64_t skip = sectorOffset * kSectorSize + startOffset;
  return Bytes(chain.begin() + static_cast<ptrdiff_t>(skip), chain.begin() + static_cast<ptrdiff_t>(skip + size));
}

std::shared_ptr<FATTableInfo> makeTable(uint32_t clusters, uint64_t dataStart, uint32_t sectorsPerCluster) {
  // The count includes the two reserved entries, so 120 gives clusters 2 to 119. Zero entries mean
  // free in FAT32.
  std::vector<unsigned char> raw(uint64_t{clusters} * 4, 0);
  const uint32_t media = 0x0FFFFFF8, end = 0x0FFFFFFF;
  std::memcpy(raw.data(), &media, 4);
  std::memcpy(raw.data() + 4, &end, 4);
  auto copy = std::make_shared<FATData>();
  copy->load(raw.data(), raw.size(), FAT_TYPE_FAT32);
  auto copies = std::make_shared<FATDataVector>(FATDataVector{copy});
  return std::make_shared<FATTableInfo>(copies, dataStart, sectorsPerCluster, kSectorSize);
}

PluginFolder::PluginFolder(const std::vector<std::string>& modules) {
  for (const auto& module : modules)
    std::filesystem::copy_file(std::string(PROBE_MODULE_DIR) + "/" + module + ".so", m_dir.file(module + ".so"));
}

QzIOException runFailure(FileFormatRescue& engine) {
  try {
    engine.run();
  } catch (const QzIOException& error) {
    return error;
  }
  ADD_FAILURE() << "the run did not fail";
  return QzIOException();
}

ProbePlugin& probeAt(const FileFormatRescue& engine, size_t index) {
  // The cast is unchecked, so the folder must hold probe modules only.
  return *static_cast<ProbePlugin*>(engine.getPlugin(index).instance);
}

CarvingSetup::CarvingSetup(std::shared_ptr<ProbeCard> card, const std::vector<std::string>& modules)
    : m_card(card), m_drive(testsupport::providedDrive(kDriveLetter, card)), m_plugins(modules) {
  // The card has to stand behind the letter before the stream opens it, which the member order
  // ensures.
  QzSectorStream::GetInstance()->OpenDrive(kDriveLetter);
  m_engine = std::make_unique<FileFormatRescue>();
  m_engine->loadPlugins(m_plugins.path());
  m_engine->setDriveLetter(kDriveLetter);
  m_engine->setCancel(0);
  m_engine->setArchiveFolder(m_work.path().string() + "/");
}

// The drive is closed while the engine and the card still exist; the members go after this body.
CarvingSetup::~CarvingSetup() { QzSectorStream::GetInstance()->CloseDrive(); }

std::string CarvingSetup::archivePath() const { return m_work.file("FILE0001.BIN"); }

Bytes CarvingSetup::archiveBytes(const ARCHIVE_FILE_INFO& record) const {
  return testsupport::readBytes(archivePath(), record.startPosition, record.fileSize);
}

}  // namespace carvingtest
