#include "fatrescue/StdFATRescue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "fatrescue/BootRecords.h"
#include "fatrescue/FATGeometry.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/FileSystemArchive.h"
#include "platform/ErrorCodes.h"

namespace {

// Without a valid boot sector and valid FAT copies, only a card this small with a partition table
// is analysed further.
constexpr uint64_t kSmallCardBytes = 0xC800000;
// The FAT starts and the boot-sector rebuild look at this share of the card.
constexpr double kSearchedShare = 0.005;
// FAT32 keeps 28 bits of a cluster number: a larger table is no FAT.
constexpr uint64_t kMostFATEntries = 1ull << 28;
constexpr uint32_t kRebuiltFATCount = 2;
constexpr uint32_t kRootEntriesFAT1x = 512;
constexpr uint32_t kReservedSectorsFAT32 = 32;

bool endsAnalysisQuietly(unsigned long code) {
  return code == ERROR_INVALID_FUNCTION || code == ERROR_INVALID_DATA || code == ERROR_NOT_SUPPORTED;
}

bool cardHasGone(unsigned long code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_NOT_READY; }

bool startsLikeFAT(const unsigned char* sector) { return sector[0] == 0xF8 && sector[1] == 0xFF && sector[2] == 0xFF; }

}  // namespace

StdFATRescue::StdFATRescue(std::shared_ptr<MBRData> mbr, std::shared_ptr<PBRData> pbr)
    : m_stream(QzSectorStream::GetInstance()), m_mbr(std::move(mbr)), m_pbr(std::move(pbr)) {}

StdFATRescue::~StdFATRescue() {
  ZarnCriticalSectionLock hold(m_lock);
  if (m_archiveFiles) m_archiveFiles->clear();
  m_tableInfo.reset();
  m_fatCopies.reset();
  m_directories.reset();
  m_tempFolder.clear();
}

void StdFATRescue::fail(uint32_t code, uint32_t line) { QZ_THROW(code, line); }

void StdFATRescue::archiveFoundFiles() {
  ArchivePassInputs inputs;
  {
    ZarnCriticalSectionLock hold(m_lock);
    if (m_archiveFiles) inputs.records = *m_archiveFiles;
  }
  inputs.cancelled = [this] { return cancelled(); };
  inputs.clusterToLBA = [this](uint32_t cluster) { return convertClusterToLBA(cluster); };
  inputs.sectorsPerCluster = m_layout.sectorsPerCluster;
  inputs.limit = m_archiveFileSize;
  inputs.count = m_archiveFileCount;
  inputs.number = m_archiveNumber;
  inputs.folder = m_tempFolder;
  inputs.source = {__FILE__, 422, 492, 505, 521};
  runArchivePass(inputs);
}

void StdFATRescue::setArchiveFileInfo(uint32_t archiveFileSize, uint32_t archiveFileCount) {
  m_archiveFileSize = archiveFileSize;
  m_archiveFileCount = archiveFileCount;
}

std::shared_ptr<ArchiveFileVector> StdFATRescue::getArchiveFileVector() {
  ZarnCriticalSectionLock hold(m_lock);
  return m_archiveFiles;
}

void StdFATRescue::setTempFolder(const char* folder) { m_tempFolder = folder ? folder : ""; }

std::shared_ptr<FATTableInfo> StdFATRescue::getSkipFATTableInfo() {
  ZarnCriticalSectionLock hold(m_lock);
  return m_tableInfo;
}

void StdFATRescue::setCancel(int cancel) {
  m_cancel = cancel;
  ZarnCriticalSectionLock hold(m_lock);
  if (m_fatCopies)
    for (const auto& copy : *m_fatCopies) copy->setCancel(cancel);
}

// Claimed clusters against the last cluster; at least 10 while the analysis runs and never 100
// before it has ended.
uint32_t StdFATRescue::getRescueProgress() const {
  if (m_finished) return 100;
  if (!m_claimsCounted) return 0;
  const uint64_t last = getAvailableLastCluster();
  const uint64_t percent = last ? static_cast<uint64_t>(m_claimedClusters) * 100 / last : 0;
  return static_cast<uint32_t>(std::clamp<uint64_t>(percent, 10, 99));
}

E_RESCUE_LEVEL StdFATRescue::run(int mode) {
  if (mode == RUN_MODE_ARCHIVE) {
    archiveFoundFiles();
    return getRescueLevel();
  }
  m_finished = false;
  try {
    analyze();
  } catch (const QzIOException& error) {
    if (!endsAnalysisQuietly(error.getErrorCode())) throw;
    setRescueLevel(RESCUE_LEVEL_NONE);
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 365);
  }
  m_directories.reset();
  m_finished = true;
  return getRescueLevel();
}

void StdFATRescue::analyze() {
  setRescueLevel(RESCUE_LEVEL_NONE);
  m_archiveNumber = 1;
  setAvailableLastCluster(0);
  m_directoryDepth = 0;
  m_claimsCounted = false;
  m_claimedClusters = 0;
  m_scanStatistics = {};
  setAvailableLastSector(m_stream->ComputeAvailableLastSector());
  const uint32_t sectorSize = m_stream->getDefaultNumberOfBytesPerSector();
  if (m_stream->getNumberOfBytesPerSector() != sectorSize || m_stream->getNumberOfSectorsPerCluster(1) == 0) return;
  if (cancelled()) return;
  {
    ZarnCriticalSectionLock hold(m_lock);
    if (!m_archiveFiles) m_archiveFiles = std::make_shared<ArchiveFileVector>();
    m_archiveFiles->clear();
  }
  m_mbrSynthesized = m_mbr->synthesized != 0;
  m_bpbSynthesized = false;
  const bool mbrValid = m_mbr->valid != 0;
  const bool bootSectorValid = m_pbr->fat1xValid || m_pbr->fat32Valid;
  if (bootSectorValid) {
    refreshLayout(true);
    m_stream->setNumberOfSectorsPerCluster(m_layout.sectorsPerCluster);
    m_stream->setClusterHeapOffset(convertClusterToLBA(2));
  } else {
    rebuildGeometry();
  }
  if (cancelled()) return;

  const uint32_t lastCluster = findLastCluster();
  if (lastCluster == 0) return;
  setAvailableLastCluster(lastCluster);
  const bool allCopiesValid = readFATCopies();
  if (!bootSectorValid && !allCopiesValid && !(mbrValid && cardBytes() <= kSmallCardBytes)) return;
  if (cancelled()) return;
  const auto fat = getFATData(GET_FATDATA_FIRST_VALID);
  if (!fat || fat->getCount() == 0) return;
  const uint32_t entries = fat->getCount();
  if (getAvailableLastCluster() >= entries) setAvailableLastCluster(entries - 1);
  E_RESCUE_LEVEL level = allCopiesValid && someCopyHasAllocations() ? RESCUE_LEVEL_FAT_VALID : RESCUE_LEVEL_FAT_UNSURE;
  setRescueLevel(level);

  {
    ZarnCriticalSectionLock hold(m_lock);
    m_tableInfo.reset();
  }
  m_usedClusters.assign(entries, 0);
  auto table = std::make_shared<FATTableInfo>(m_fatCopies, convertClusterToLBA(2), m_layout.sectorsPerCluster,
                                              sectorSize);
  {
    ZarnCriticalSectionLock hold(m_lock);
    m_tableInfo = std::move(table);
  }
  m_claimsCounted = true;
  if (!bootSectorValid) {
    m_stream->setNumberOfSectorsPerCluster(m_layout.sectorsPerCluster);
    m_stream->setClusterHeapOffset(convertClusterToLBA(2));
  }

  walkRootDirectory();
  if (cancelled()) {
    setRescueLevel(RESCUE_LEVEL_NONE);
    return;
  }
  if (hasFileEntries()) level = level == RESCUE_LEVEL_FAT_VALID ? RESCUE_LEVEL_FAT_VALID_ENTRIES : RESCUE_LEVEL_FAT_UNSURE_ENTRIES;
  setRescueLevel(level);
  runLevelPass();
}

// The layout the parameter block gives now. The FAT width of a valid boot sector is the one its
// tests decided; only a rebuilt one takes it from the partition type.
void StdFATRescue::refreshLayout(bool bootSectorValid) {
  FATVolumeLayout layout;
  if (bootSectorValid) {
    layout.width = m_pbr->fat32Valid ? static_cast<uint32_t>(FAT_TYPE_FAT32_LBA) : m_pbr->getFAT1xPartitionType(getAvailableLastSector());
  } else {
    layout.width = fatWidthOfPartitionType(m_mbr->getRawPartitionType());
  }
  layout.partitionStart = m_mbr->getPartitionStartLBA();
  layout.reservedSectors = m_pbr->getReservedSectorCount();
  layout.fatSectors = m_pbr->getFATSize();
  layout.fatCount = m_pbr->getNumberOfFATs();
  layout.rootEntryCount = m_pbr->getRootEntryCount();
  layout.sectorsPerCluster = m_pbr->getSectorsPerCluster();
  layout.rootCluster = m_pbr->getRootCluster();
  layout.bytesPerSector = m_stream->getDefaultNumberOfBytesPerSector();
  m_layout = layout;
}

uint64_t StdFATRescue::cardBytes() const {
  return (getAvailableLastSector() + 1) * m_stream->getDefaultNumberOfBytesPerSector();
}

std::shared_ptr<FATData> StdFATRescue::getFATData(GET_FATDATA which) const {
  return m_fatCopies ? selectFATData(*m_fatCopies, which) : nullptr;
}

uint32_t StdFATRescue::findLastCluster() const {
  const uint32_t deviceSectorsPerCluster = m_stream->getNumberOfSectorsPerCluster(1);
  const uint32_t sanityUnit =
      m_mbrSynthesized || m_bpbSynthesized ? m_layout.sectorsPerCluster : deviceSectorsPerCluster;
  const uint32_t sectorSize = m_stream->getDefaultNumberOfBytesPerSector();
  uint64_t lastSector = getAvailableLastSector();
  try {
    std::vector<unsigned char> sector(sectorSize);
    m_stream->ReadSector(sector.data(), sectorSize, lastSector, 1, false);
  } catch (const QzIOException&) {
    lastSector = m_stream->SearchAvailableLastSector();
  }
  if (lastSector < sanityUnit) fail(ERROR_INVALID_DATA, 2356);
  const uint32_t sectorsPerCluster = m_layout.sectorsPerCluster ? m_layout.sectorsPerCluster : deviceSectorsPerCluster;
  return lastClusterOf(lastSector, convertClusterToLBA(2), sectorsPerCluster);
}

// Reads every FAT copy whole; a copy that does not read stays zeros and so is not valid. True when
// every copy is valid.
bool StdFATRescue::readFATCopies() {
  const uint64_t lastSector = getAvailableLastSector();
  const uint32_t sectorSize = m_layout.bytesPerSector;
  const uint64_t fatBytes = static_cast<uint64_t>(m_layout.fatSectors) * sectorSize;
  // Sizes come from the card: a FAT region beyond it, or larger than any FAT, is no FAT.
  const uint64_t regionEnd = m_layout.fatStart(m_layout.fatCount);
  if (m_layout.partitionStart + m_layout.reservedSectors >= lastSector || regionEnd > lastSector + 1 ||
      fatEntriesForBytes(fatBytes, m_layout.width) > kMostFATEntries)
    fail(ERROR_INVALID_DATA, 649);
  std::shared_ptr<FATDataVector> copies;
  try {
    copies = std::make_shared<FATDataVector>();
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 681);
  }
  {
    ZarnCriticalSectionLock hold(m_lock);
    m_fatCopies = copies;
  }
  for (uint32_t i = 0; i < m_layout.fatCount; ++i) {
    auto copy = std::make_shared<FATData>();
    copy->setCancel(m_cancel);
    try {
      std::vector<unsigned char> bytes(fatBytes, 0);
      try {
        if (fatBytes)
          m_stream->ReadSector(bytes.data(), static_cast<uint32_t>(fatBytes), m_layout.fatStart(i), m_layout.fatSectors,
                               false);
      } catch (const QzIOException& error) {
        if (cardHasGone(error.getErrorCode())) throw;
        std::fill(bytes.begin(), bytes.end(), 0);
      }
      copy->load(bytes.data(), bytes.size(), m_layout.width);
    } catch (const std::bad_alloc&) {
      fail(ERROR_NOT_ENOUGH_MEMORY, 694);
    }
    ZarnCriticalSectionLock hold(m_lock);
    copies->push_back(std::move(copy));
  }
  return !copies->empty() &&
         std::all_of(copies->begin(), copies->end(), [](const auto& copy) { return copy->isValid() != 0; });
}

bool StdFATRescue::someCopyHasAllocations() const {
  return std::any_of(m_fatCopies->begin(), m_fatCopies->end(),
                     [this](const auto& copy) { return copy->hasAllocations(getAvailableLastCluster()) != 0; });
}

// Without a valid boot sector: the geometry from the first two FAT starts found near the card's
// start, else from the card's capacity.
void StdFATRescue::rebuildGeometry() {
  const uint32_t sectorSize = m_stream->getDefaultNumberOfBytesPerSector();
  if (m_stream->getNumberOfBytesPerSector() != sectorSize) fail(ERROR_INVALID_DATA, 730);
  const auto limit = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<double>(getAvailableLastSector()) * kSearchedShare));
  std::vector<unsigned char> sector(sectorSize);
  uint64_t starts[2] = {};
  int found = 0;
  for (uint64_t i = 3; i < limit && found < 2; ++i) {
    if (cancelled()) return;
    try {
      m_stream->ReadSector(sector.data(), sectorSize, i, 1, false);
    } catch (const QzIOException& error) {
      if (cardHasGone(error.getErrorCode())) throw;
      continue;
    }
    if (startsLikeFAT(sector.data())) starts[found++] = i;
  }
  if (found < 2 || !rebuildFromFATPair(starts[0], starts[1])) rebuildByCapacity();
  refreshLayout(false);
}

bool StdFATRescue::hasPartitionEntry() const { return m_mbr->check() || m_mbrSynthesized; }

// Two FAT starts give the FAT size; the narrowest FAT width whose entries fit the card with some
// cluster size from 1 to 128 sectors is taken.
bool StdFATRescue::rebuildFromFATPair(uint64_t first, uint64_t second) {
  const uint32_t sectorSize = m_stream->getDefaultNumberOfBytesPerSector();
  if (m_stream->getNumberOfBytesPerSector() != sectorSize) fail(ERROR_INVALID_DATA, 2647);
  const uint64_t fatSectors = second - first;
  const uint64_t fatBytes = fatSectors * sectorSize;
  uint32_t width = firstFatWidthForBytes(fatBytes);
  uint32_t sectorsPerCluster = 0;
  for (;;) {
    sectorsPerCluster = sectorsPerClusterForEntries(getAvailableLastSector(), fatEntriesForBytes(fatBytes, width));
    if (sectorsPerCluster) break;
    if (width == FAT_TYPE_FAT32_LBA) return false;
    width = width == FAT_TYPE_FAT12 ? FAT_TYPE_FAT16 : FAT_TYPE_FAT32_LBA;
  }
  if (!hasPartitionEntry()) {
    const uint8_t type = width == FAT_TYPE_FAT12 ? 0x01 : width == FAT_TYPE_FAT16 ? 0x06 : 0x0C;
    m_mbr->setPartition(type, static_cast<uint32_t>(first - 1));
    m_mbr->synthesized = 1;
    m_mbrSynthesized = true;
  }
  if (m_pbr->checkFAT12Or16(sectorSize) || m_pbr->checkFAT32(sectorSize)) return true;
  // The reserved sectors lie between the partition start and the first FAT, for every width.
  const uint64_t start = m_mbr->getPartitionStartLBA();
  const bool fat32 = m_mbr->isFAT32();
  if (start >= first || first - start > UINT16_MAX || (!fat32 && fatSectors > UINT16_MAX)) return false;
  rebuildParameterBlock(static_cast<uint8_t>(sectorsPerCluster), fat32 ? 0 : kRootEntriesFAT1x,
                        static_cast<uint16_t>(first - start), static_cast<uint32_t>(fatSectors), fat32);
  return true;
}

// The geometry a card of this size is formatted with, when a partition entry says where it starts.
void StdFATRescue::rebuildByCapacity() {
  if (!hasPartitionEntry() || m_pbr->fat1xValid) return;
  const CapacityGeometry geometry = capacityGeometry(cardBytes());
  const bool fat32 = m_mbr->isFAT32();
  rebuildParameterBlock(static_cast<uint8_t>(geometry.sectorsPerCluster), fat32 ? 0 : kRootEntriesFAT1x,
                        fat32 ? kReservedSectorsFAT32 : 1, geometry.fatSectors, fat32);
}

// A parameter block that never passes the boot-sector tests (no signature, no jump, no total
// sectors), only to hold the rebuilt geometry.
void StdFATRescue::rebuildParameterBlock(uint8_t sectorsPerCluster, uint16_t rootEntries, uint16_t reservedSectors,
                                         uint32_t fatSectors, bool fat32) {
  std::memset(m_pbr->sector, 0, sizeof m_pbr->sector);
  m_pbr->setNumberOfFATs(kRebuiltFATCount);
  m_pbr->setBytesPerSector(static_cast<uint16_t>(m_stream->getDefaultNumberOfBytesPerSector()));
  m_pbr->setSectorsPerCluster(sectorsPerCluster);
  m_pbr->setRootEntryCount(rootEntries);
  m_pbr->setReservedSectorCount(reservedSectors);
  if (fat32) {
    m_pbr->setFATSize16(0);
    m_pbr->setFATSize32(fatSectors);
    m_pbr->setDefaultRootCluster();
  } else {
    m_pbr->setFATSize16(static_cast<uint16_t>(fatSectors));
  }
  m_bpbSynthesized = true;
}
