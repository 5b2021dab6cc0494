/*
 * Locates the volume on an exFAT card, grades what can be recovered and copies the found files
 * out. run() either analyzes or archives, and the archive pass works on the list the last analysis
 * left. The analysis first stores a cluster size and a heap offset in the sector stream, taken
 * from the boot sector or rebuilt by searching, because cluster addresses are worked out there.
 * Only then can it load a FAT, walk the directories and hand everything to the file task. Result
 * pointers are replaced under m_pointerLock, but the file pass runs outside it, so setCancel() can
 * get through.
 */
#include "fatrescue/exfat/ExFATRescue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/BoundedText.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "fatrescue/FileSystemArchive.h"
#include "fatrescue/SectorSearch.h"
#include "platform/ErrorCodes.h"

namespace {

constexpr uint64_t kFirstSearchedSector = 3;
// FAT entry 0 as exFAT writes it. On the card its bytes are F8 FF FF FF, which is what searchFAT()
// looks for at the start of a sector.
constexpr uint32_t kExFATMediaEntry = 0xFFFFFFF8;
constexpr size_t kUpcaseSignatureBytes = 256;

// Callers rethrow these codes instead of treating them as damage; otherwise a removed card would
// pass for one full of unreadable sectors.
bool cardHasGone(unsigned long code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_NOT_READY; }

// The top byte is widened before its shift, because a byte promotes to int and 0x80 << 24 does not
// fit a signed int.
uint32_t getU32(const unsigned char* sector) {
  return static_cast<uint32_t>(sector[0] | sector[1] << 8 | sector[2] << 16 | static_cast<uint32_t>(sector[3]) << 24);
}

// The first 256 bytes of the plain up-case table: identity but for 'a'..'z', which map to 'A'..'Z'.
const std::vector<unsigned char>& upcaseSignature() {
  static const std::vector<unsigned char> signature = [] {
    std::vector<unsigned char> bytes(kUpcaseSignatureBytes);
    for (uint32_t i = 0; i < kUpcaseSignatureBytes / 2; ++i) {
      // Characters are 16 bits wide, low byte first: index 0x61 becomes 0x41 and is stored as 41
      // 00 at offset 194.
      const uint32_t value = i >= 0x61 && i <= 0x7A ? i - 0x20 : i;
      bytes[2 * i] = static_cast<unsigned char>(value);
      bytes[2 * i + 1] = static_cast<unsigned char>(value >> 8);
    }
    return bytes;
  }();
  return signature;
}

// Rounds down, so the result is exact only for powers of two: 64 gives 6. Both 0 and 1 give 0.
uint32_t log2Of(uint32_t value) {
  uint32_t shift = 0;
  while (value > 1) {
    value >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

// A candidate geometry of the rebuild: the cluster size and where cluster 2 and the root lie.
struct ExFATRescue::Geometry {
  // Log2 of the sectors per cluster: 6 stands for 64 sectors.
  uint32_t clusterShift;
  // Absolute sector at which cluster 2, the first of the heap, begins.
  uint64_t heapOffset;
  uint32_t rootCluster;
};

ExFATRescue::ExFATRescue(std::shared_ptr<MBRData> mbr, std::shared_ptr<BSRData> bsr)
    : m_stream(QzSectorStream::GetInstance()), m_mbr(std::move(mbr)), m_bsr(std::move(bsr)) {}

ExFATRescue::~ExFATRescue() = default;

void ExFATRescue::setArchiveFileInfo(uint32_t archiveFileSize, uint32_t archiveFileCount) {
  m_archiveFileSize = archiveFileSize;
  m_archiveFileCount = archiveFileCount;
}

void ExFATRescue::setTempFolder(const char* folder) { copyBoundedText(m_tempFolder, sizeof m_tempFolder, folder); }

uint64_t ExFATRescue::convertClusterToLBA(uint32_t cluster) const { return m_stream->ConvertClusterToLBA(cluster); }

uint32_t ExFATRescue::getSectorPerCluster() const {
  // The shift comes from the card and may be damaged. Shifting a 32-bit value by 32 or more is
  // undefined, so such a shift answers 0 sectors, and the buffer size derived from it becomes 0
  // too.
  const uint32_t shift = m_bsr->getSectorsPerClusterShift();
  return shift < 32 ? 1u << shift : 0;
}

uint32_t ExFATRescue::getClusterBufferSize() const {
  return m_stream->getDefaultNumberOfBytesPerSector() * getSectorPerCluster();
}

// The caller gets its own reference, so the list outlives a later replaceResults(). The lock
// covers the pointer, not the list's contents.
std::shared_ptr<ArchiveFileVector> ExFATRescue::getArchiveFileVector() {
  std::lock_guard<std::mutex> guard(m_pointerLock);
  return m_archiveFiles;
}

std::shared_ptr<FATTableInfo> ExFATRescue::getSkipFATTableInfo() { return tableInfo(); }

std::shared_ptr<FATTableInfo> ExFATRescue::tableInfo() const {
  std::lock_guard<std::mutex> guard(m_pointerLock);
  return m_tableInfo;
}

// All three change under one lock, so no reader can pair the skip table of an earlier analysis
// with the new lists.
void ExFATRescue::replaceResults(std::shared_ptr<ArchiveFileVector> files, std::shared_ptr<FATDataVector> fatCopies) {
  std::lock_guard<std::mutex> guard(m_pointerLock);
  m_archiveFiles = std::move(files);
  m_fatCopies = std::move(fatCopies);
  m_tableInfo.reset();
}

void ExFATRescue::setTableInfo(std::shared_ptr<FATTableInfo> table) {
  std::lock_guard<std::mutex> guard(m_pointerLock);
  m_tableInfo = std::move(table);
}

// A cancel stored before the lock is taken reaches the new object here, one stored after through
// setCancel.
void ExFATRescue::setFileTask(std::shared_ptr<CExFATRescueFile> task) {
  std::lock_guard<std::mutex> guard(m_pointerLock);
  task->setCancel(m_cancel);
  m_fileTask = std::move(task);
}

void ExFATRescue::setCancel(int cancel) {
  m_cancel = cancel;
  std::lock_guard<std::mutex> guard(m_pointerLock);
  // The FAT copies and the file task carry cancel flags of their own, so the flag is passed on to
  // each of them.
  if (m_fatCopies)
    for (const auto& fat : *m_fatCopies) fat->setCancel(cancel);
  if (m_fileTask) {
    m_fileTask->setCancel(cancel);
    if (m_fileTask->getFATData()) m_fileTask->getFATData()->setCancel(cancel);
  }
}

// The share of clusters accounted for, published by the worker at the end of each phase: the GUI
// thread never reads the skip table while the worker writes it.
uint32_t ExFATRescue::getRescueProgress() const { return m_analyzeFinished ? 100 : m_progress.load(); }

void ExFATRescue::publishProgress() {
  const auto table = tableInfo();
  if (!table) {
    m_progress = 0;
    return;
  }
  const uint32_t entries = table->getFATNumberOfIndex();
  if (entries == 0) {
    m_progress = 5;
    return;
  }
  // 64 bits wide because the count is multiplied by 100: from 42,949,673 flagged clusters on, the
  // product no longer fits 32 bits.
  uint64_t flagged = 0;
  for (uint32_t c = 0; c < entries; ++c) flagged += table->isSkipAnalyzeCluster(c);
  // 250 flagged of 1000 gives 25; 20 of 1000 gives 2, which is raised to 5, the least shown once a
  // table exists.
  m_progress = std::max<uint32_t>(5, static_cast<uint32_t>(flagged * 100 / entries));
}

E_RESCUE_LEVEL ExFATRescue::run(int mode) {
  if (mode == RUN_MODE_ARCHIVE) {
    archive();
    return getRescueLevel();
  }
  // Cleared first, or getRescueProgress() would go on answering 100 from an earlier analysis.
  m_analyzeFinished = 0;
  try {
    analyze();
  } catch (const QzIOException& error) {
    if (cardHasGone(error.getErrorCode())) throw QzIOException(error);
    // Any other read failure ends the analysis without a level, but it still counts as finished
    // and progress goes to 100. The two exceptions that leave this method skip that step.
    setRescueLevel(RESCUE_LEVEL_NONE);
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 339);
  }
  m_analyzeFinished = 1;
  return getRescueLevel();
}

void ExFATRescue::analyze() {
  // Tested before anything is reset, so when it fails the level and the result lists stay as they
  // were.
  if (m_stream->getNumberOfBytesPerSector() != m_stream->getDefaultNumberOfBytesPerSector() ||
      m_stream->getNumberOfSectorsPerCluster(1) == 0)
    return;
  setRescueLevel(RESCUE_LEVEL_NONE);
  m_archiveNumber = 1;
  m_progress = 0;
  setAvailableLastSector(m_stream->ComputeAvailableLastSector());
  // Zero until a geometry is known, since computeLastCluster() needs the heap offset and the
  // cluster size.
  setAvailableLastCluster(0);
  replaceResults(std::make_shared<ArchiveFileVector>(), std::make_shared<FATDataVector>());

  // The search runs only without a valid boot sector. A null result leaves the list of FAT copies
  // empty, which makes walkAndList() return at once with the level still at none.
  if (auto fat = m_bsr->valid ? takeBootSectorGeometry() : rebuildGeometry()) {
    std::lock_guard<std::mutex> guard(m_pointerLock);
    // Reading the flag and adding the copy under one lock closes a gap: a cancel is either already
    // stored and read here, or its setCancel() call finds the copy in the list.
    fat->setCancel(m_cancel);
    m_fatCopies->push_back(std::move(fat));
  }
  walkAndList();
}

std::shared_ptr<FATData> ExFATRescue::takeBootSectorGeometry() {
  // The order matters: the last cluster is worked out from the heap offset and cluster size stored
  // here, and loadAndCheckFAT() then limits the FAT length by that last cluster.
  m_stream->setClusterHeapOffset(m_bsr->lba + m_bsr->getClusterHeapOffset());
  m_stream->setNumberOfSectorsPerCluster(getSectorPerCluster());
  setAvailableLastCluster(computeLastCluster());
  auto fat = std::make_shared<FATData>();
  // The boot sector in hand may be the copy of the backup boot region; a card without partition
  // table has that copy at sector 12 itself.
  if (!loadAndCheckFAT(*fat, m_bsr->lba + m_bsr->getFatOffset(), m_bsr->getFatLength()) &&
      m_bsr->lba >= kBackupBootRegion && m_stream->getClusterHeapOffset() > kBackupBootRegion) {
    // Offsets count from the boot sector, so stepping lba back moves the FAT with it: with lba 12
    // and a FAT offset of 2048, sector 2060 is tried first and then 2048. If that FAT passes, the
    // heap offset moves back by the same 12 sectors; if not, lba is restored and the first copy is
    // returned.
    m_bsr->lba -= kBackupBootRegion;
    auto mainFat = std::make_shared<FATData>();
    if (loadAndCheckFAT(*mainFat, m_bsr->lba + m_bsr->getFatOffset(), m_bsr->getFatLength())) {
      m_stream->setClusterHeapOffset(m_stream->getClusterHeapOffset() - kBackupBootRegion);
      return mainFat;
    }
    m_bsr->lba += kBackupBootRegion;
  }
  return fat;
}

std::shared_ptr<FATData> ExFATRescue::rebuildGeometry() {
  std::memset(m_bsr->sector, 0, sizeof m_bsr->sector);
  // With lba at 0, the FAT and heap offsets stored during the rebuild are absolute sectors.
  m_bsr->lba = 0;
  // The root comes first because it yields the cluster size, which fixes the last cluster, which
  // in turn fixes the FAT length. If either search fails, no FAT copy is returned and the analysis
  // ends without a level.
  if (!searchRootDirectory()) return nullptr;
  setAvailableLastCluster(computeLastCluster());
  uint64_t fatSector = 0;
  if (!searchFAT(fatSector)) return nullptr;
  const uint32_t entriesPerSector = m_stream->getDefaultNumberOfBytesPerSector() / 4;
  // Entries run from 0 to the last cluster, hence the + 1, rounded up to whole sectors. With last
  // cluster 100,000 and 512-byte sectors, 100,001 entries at 128 a sector take 782 sectors.
  const auto fatLength = static_cast<uint32_t>(
      (static_cast<uint64_t>(getAvailableLastCluster()) + 1 + entriesPerSector - 1) / entriesPerSector);
  m_bsr->setFatOffset(static_cast<uint32_t>(fatSector));
  m_bsr->setFatLength(fatLength);
  auto fat = std::make_shared<FATData>();
  loadAndCheckFAT(*fat, fatSector, fatLength);
  return fat;
}

// With a FAT in hand: the skip table, the directory walk, the level and the file passes.
void ExFATRescue::walkAndList() {
  std::shared_ptr<FATData> fat;
  {
    std::lock_guard<std::mutex> guard(m_pointerLock);
    if (m_fatCopies->empty()) return;
    fat = m_fatCopies->front();
  }
  setTableInfo(std::make_shared<FATTableInfo>(m_fatCopies, convertClusterToLBA(2),
                                              m_stream->getNumberOfSectorsPerCluster(0),
                                              m_stream->getDefaultNumberOfBytesPerSector()));
  m_fileTaskForWalk = std::make_shared<CExFATRescueFile>(fat);
  // Set before the task is put to use: its chains and runs are refused as soon as they pass this
  // cluster.
  m_fileTaskForWalk->setLastCluster(getAvailableLastCluster());
  setFileTask(m_fileTaskForWalk);
  publishProgress();
  // A bitmap left from an earlier analysis would otherwise raise the level; after the walk, a
  // non-null pointer means this card supplied one.
  m_bitmap.reset();
  const int fileSets = walkDirectoryTree(m_bsr->getFirstClusterOfRootDirectory());
  if (m_bitmap) m_bitmap->setLastCluster(getAvailableLastCluster());
  publishProgress();
  // A cancelled walk may have seen only part of the tree, so it gets neither records nor a level.
  if (m_cancel) return;
  static constexpr E_RESCUE_LEVEL kLevels[2][2][2] = {
      // [file sets][FAT][bitmap]
      {{RESCUE_LEVEL_NONE, RESCUE_LEVEL_EXFAT_BITMAP}, {RESCUE_LEVEL_EXFAT_FAT, RESCUE_LEVEL_EXFAT_FAT_BITMAP}},
      {{RESCUE_LEVEL_EXFAT_ENTRIES, RESCUE_LEVEL_EXFAT_ENTRIES_BITMAP},
       {RESCUE_LEVEL_EXFAT_ENTRIES_FAT, RESCUE_LEVEL_EXFAT_FULL}}};
  // File sets found, a valid FAT and no bitmap select kLevels[1][1][0], which is
  // RESCUE_LEVEL_EXFAT_ENTRIES_FAT.
  const E_RESCUE_LEVEL level = kLevels[fileSets != 0][fat->isValid() != 0][m_bitmap != nullptr];
  runFilePass(level);
  // Stored only now: a level seen by another thread means its records are complete.
  setRescueLevel(level);
}

// Only the pointers are copied under the lock. Holding it through the pass would block
// setCancel(), and the pass could not be stopped.
void ExFATRescue::runFilePass(E_RESCUE_LEVEL level) {
  std::shared_ptr<CExFATRescueFile> fileTask;
  std::shared_ptr<ArchiveFileVector> files;
  {
    std::lock_guard<std::mutex> guard(m_pointerLock);
    fileTask = m_fileTask;
    files = m_archiveFiles;
  }
  if (!fileTask) QZ_THROW(ERROR_INVALID_DATA, 908);
  fileTask->run(level, files, m_bitmap, m_inUseSets, m_deletedSets, tableInfo());
}

// Tries to read the last sector the stream reported and searches for a readable end only if that
// fails. The heap offset and cluster size must already be stored in the stream, since the result
// is a cluster number.
uint32_t ExFATRescue::computeLastCluster() {
  uint64_t last = getAvailableLastSector();
  try {
    std::vector<unsigned char> sector(m_stream->getDefaultNumberOfBytesPerSector());
    m_stream->ReadSector(sector.data(), static_cast<uint32_t>(sector.size()), last, 1, false);
  } catch (const QzIOException&) {
    last = m_stream->SearchAvailableLastSector();
  }
  if (last < m_stream->getNumberOfSectorsPerCluster(0)) QZ_THROW(ERROR_INVALID_DATA, 1179);
  return m_stream->ConvertLBAToCluster(last);
}

void ExFATRescue::loadFAT(FATData& fat, uint64_t lba, uint32_t sectors) {
  // The sector size is the one the boot record states; storeGeometry() fills that field in when
  // the geometry was rebuilt.
  const uint32_t sectorSize = 1u << m_bsr->getBytesPerSectorShift();
  std::vector<unsigned char> bytes(static_cast<size_t>(sectors) * sectorSize);
  // In blocks, so that no transfer length overflows.
  constexpr uint32_t kBlockSectors = 2048;
  for (uint32_t done = 0; done < sectors;) {
    // 5000 sectors are read as 2048, 2048 and 904.
    const uint32_t count = std::min(kBlockSectors, sectors - done);
    m_stream->ReadSector(bytes.data() + static_cast<size_t>(done) * sectorSize, count * sectorSize, lba + done, count,
                         false);
    done += count;
  }
  fat.load(bytes.data(), bytes.size(), FAT_TYPE_EXFAT);
}

// A FAT that cannot be read or fails the test leaves a copy of zeros of its length, so that the skip
// table still covers the volume. The length is bounded by the clusters the card can hold.
int ExFATRescue::loadAndCheckFAT(FATData& fat, uint64_t lba, uint32_t sectors) {
  const uint32_t entriesPerSector = m_stream->getDefaultNumberOfBytesPerSector() / 4;
  const uint64_t neededSectors =
      (static_cast<uint64_t>(getAvailableLastCluster()) + 1 + entriesPerSector - 1) / entriesPerSector;
  sectors = static_cast<uint32_t>(std::min<uint64_t>(sectors, neededSectors));
  try {
    try {
      loadFAT(fat, lba, sectors);
      if (fat.isValid()) return 1;
    } catch (const QzIOException& error) {
      // Other read errors fall through to the zeros below, as does a FAT that was read but is not
      // valid.
      if (cardHasGone(error.getErrorCode())) throw;
    }
    std::vector<unsigned char> zeros(static_cast<size_t>(sectors) * m_stream->getDefaultNumberOfBytesPerSector());
    fat.load(zeros.data(), zeros.size(), FAT_TYPE_EXFAT);
  } catch (const std::bad_alloc&) {
    // Without memory even for the zeros, the copy is left cleared and the analysis goes on.
    fat.clear();
  }
  return 0;
}

// The first 0.5 % of the card.
uint64_t ExFATRescue::searchLimit() const {
  // A card of 60,000,000 sectors is searched up to about sector 300,000.
  return static_cast<uint64_t>(static_cast<double>(getAvailableLastSector()) * 0.005);
}

int ExFATRescue::searchFAT(uint64_t& lba) {
  if (m_stream->getNumberOfBytesPerSector() != m_stream->getDefaultNumberOfBytesPerSector())
    QZ_THROW(ERROR_INVALID_DATA, 425);
  // Only the first entry is compared here; whether a FAT really follows is left to
  // loadAndCheckFAT().
  return searchSectors(
      *m_stream, kFirstSearchedSector, searchLimit(), m_cancel,
      [](uint64_t, const unsigned char* sector) { return getU32(sector) == kExFATMediaEntry; }, lba);
}

// Matches a table whose first 128 characters are written out one by one, at the start of a sector.
int ExFATRescue::searchUpcaseTable(uint64_t& lba) {
  const auto& signature = upcaseSignature();
  return searchSectors(
      *m_stream, kFirstSearchedSector, searchLimit(), m_cancel,
      [&](uint64_t, const unsigned char* sector) { return std::equal(signature.begin(), signature.end(), sector); },
      lba);
}

// The first sector that holds a root directory's bitmap and up-case entries is taken for the root's
// first cluster, and the up-case table, found by its signature, for the clusters just before it.
// The distance between the two is the cluster size times the up-case table's cluster count; among
// the cluster sizes that fit, the one whose bitmap marks those clusters allocated wins.
int ExFATRescue::searchRootDirectory() {
  const uint32_t sectorSize = m_stream->getDefaultNumberOfBytesPerSector();
  if (m_stream->getNumberOfBytesPerSector() != sectorSize || m_stream->getNumberOfSectorsPerCluster(1) == 0)
    QZ_THROW(ERROR_INVALID_DATA, 760);
  DirectoryEntryDataManagerEx root;
  uint64_t rootSector = 0;
  const bool found = searchSectors(
      *m_stream, kFirstSearchedSector, searchLimit(), m_cancel,
      [&](uint64_t, const unsigned char* sector) {
        // Refilled for each sector tested, so after a hit root still holds the matching sector,
        // and the bitmap and up-case entries are read from it.
        root.setData(1, sectorSize, std::vector<uint8_t>(sector, sector + sectorSize));
        return root.isRootDirectory() != 0;
      },
      rootSector);
  uint64_t upcaseSector = 0;
  if (!found || !searchUpcaseTable(upcaseSector) || upcaseSector > rootSector) return 0;
  const auto distance = static_cast<uint32_t>(rootSector - upcaseSector);
  // A cluster is a power of two of sectors, and the loop below splits the distance only into
  // power-of-two cluster counts. A distance such as 192 is therefore refused, as is 0.
  if (distance == 0 || (distance & (distance - 1)) != 0) return 0;
  DirectoryEntryDataControlEx upcase;
  root.getUpcaseTableEntry(upcase);
  const uint32_t upcaseCluster = upcase.getFirstCluster();

  const uint32_t distanceShift = log2Of(distance);
  std::vector<Geometry> candidates;
  // Goes from the largest cluster size down to one sector; testing before the decrement lets shift
  // 0 run without the unsigned counter wrapping. With distance 128 and the up-case table at
  // cluster 3, shift 7 puts the root at cluster 4, 256 sectors into the heap, and shift 6 puts it
  // at cluster 5, 192 sectors in.
  for (uint32_t shift = distanceShift + 1; shift-- > 0;) {
    const uint64_t upcaseClusters = 1ull << (distanceShift - shift);
    const uint64_t rootCluster = upcaseCluster + upcaseClusters;
    const uint64_t heapSpan = (rootCluster - 2) << shift;
    // Drops cluster numbers below 2, which do not exist, and a heap that would begin before sector
    // 0.
    if (upcaseCluster < 2 || rootCluster > UINT32_MAX || heapSpan > rootSector) continue;
    candidates.push_back({shift, rootSector - heapSpan, static_cast<uint32_t>(rootCluster)});
  }
  if (candidates.empty()) return 0;
  const auto fits = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const Geometry& geometry) { return rootGeometryFits(root, geometry); });
  // If no bitmap confirms a candidate, the first one is used, which has the largest cluster size
  // of those left.
  storeGeometry(fits != candidates.end() ? *fits : candidates.front());
  return 1;
}

// Whether the bitmap, read where this geometry puts it, marks the bitmap's first cluster, the up-case
// table's clusters and the root's first cluster allocated.
bool ExFATRescue::rootGeometryFits(const DirectoryEntryDataManagerEx& root, const Geometry& geometry) {
  DirectoryEntryDataControlEx bitmapEntry;
  DirectoryEntryDataControlEx upcaseEntry;
  root.getAllocationBitmapEntry(bitmapEntry);
  root.getUpcaseTableEntry(upcaseEntry);
  const uint32_t bitmapCluster = bitmapEntry.getFirstCluster();
  const uint32_t upcaseCluster = upcaseEntry.getFirstCluster();
  // Below 2 the subtraction in the read address would wrap, and past the root the bitmap's own bit
  // would lie beyond the range checked.
  if (bitmapCluster < 2 || bitmapCluster > geometry.rootCluster) return false;
  const uint32_t sectorSize = m_stream->getDefaultNumberOfBytesPerSector();
  // Bit 0 stands for cluster 2, so a root at cluster 5 needs 1 byte, and one at cluster 10, which
  // is bit 8, needs 2.
  const uint32_t bytes = (geometry.rootCluster - 2) / 8 + 1;
  const uint32_t sectors = (bytes + sectorSize - 1) / sectorSize;
  std::vector<uint8_t> bits(static_cast<size_t>(sectors) * sectorSize);
  try {
    // The address is computed from the candidate itself, because the stream does not hold this
    // geometry yet.
    m_stream->ReadSector(bits.data(), static_cast<uint32_t>(bits.size()),
                         geometry.heapOffset + (static_cast<uint64_t>(bitmapCluster - 2) << geometry.clusterShift),
                         sectors, false);
  } catch (const QzIOException& error) {
    if (cardHasGone(error.getErrorCode())) throw;
    return false;
  }
  AllocationBitmapData bitmap;
  bitmap.setBitmap(std::move(bits));
  bitmap.setLastCluster(geometry.rootCluster);
  ClusterList system{bitmapCluster, geometry.rootCluster};
  // With the up-case table at cluster 3 and the root at 5, clusters 3 and 4 join the bitmap's
  // cluster and the root.
  for (uint32_t c = upcaseCluster; c < geometry.rootCluster; ++c) system.push_back(c);
  return bitmap.isAllocatedClusters(system) != 0;
}

// Fills the boot record and the stream together: getSectorPerCluster() reads the one and
// convertClusterToLBA() asks the other, so they must agree.
void ExFATRescue::storeGeometry(const Geometry& geometry) {
  m_bsr->setSectorsPerClusterShift(static_cast<uint8_t>(geometry.clusterShift));
  m_bsr->setBytesPerSectorShift(static_cast<uint8_t>(log2Of(m_stream->getDefaultNumberOfBytesPerSector())));
  m_bsr->setFirstClusterOfRootDirectory(geometry.rootCluster);
  m_bsr->setClusterHeapOffset(static_cast<uint32_t>(geometry.heapOffset));
  m_stream->setNumberOfSectorsPerCluster(1u << geometry.clusterShift);
  m_stream->setClusterHeapOffset(geometry.heapOffset);
}

// Joins the clusters in list order, whatever their numbers: for clusters 5 and 9 of 32,768 bytes,
// cluster 9 starts at byte 32,768. An empty list gives an empty buffer. The last argument only
// tells the out-of-memory error which caller it came from.
std::vector<uint8_t> ExFATRescue::readClusters(const ClusterList& clusters, uint32_t spc,
                                               unsigned long outOfMemoryLine) {
  const uint32_t sectorSize = m_stream->getDefaultNumberOfBytesPerSector();
  const size_t clusterBytes = static_cast<size_t>(spc) * sectorSize;
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(clusters.size() * clusterBytes, 0);
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, outOfMemoryLine);
  }
  for (size_t k = 0; k < clusters.size(); ++k) {
    try {
      m_stream->ReadSector(bytes.data() + k * clusterBytes, static_cast<uint32_t>(clusterBytes),
                           convertClusterToLBA(clusters[k]), spc, true);
    } catch (const QzIOException& error) {
      // A cluster that cannot be read stays zero: the rest of the directory still counts.
      if (cardHasGone(error.getErrorCode())) throw;
      // Cleared again because a failed read may already have written part of the cluster.
      std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(k * clusterBytes), clusterBytes, 0);
    }
  }
  return bytes;
}

void ExFATRescue::readDirectory(DirectoryEntryDataManagerEx& manager, const ClusterList& clusters, uint32_t spc) {
  const uint32_t sectorSize = m_stream->getDefaultNumberOfBytesPerSector();
  manager.setData(static_cast<uint32_t>(clusters.size()), spc * sectorSize, readClusters(clusters, spc, 553));
}

void ExFATRescue::readAllocationBitmap(AllocationBitmapData& bitmap, const ClusterList& clusters, uint32_t spc) {
  bitmap.setBitmap(readClusters(clusters, spc, 501));
}

// Cancel is polled before each cluster only, so records that copy nothing go on being published.
void ExFATRescue::archive() {
  const auto files = getArchiveFileVector();
  ArchivePassInputs inputs;
  // Copies the record pointers, so an analysis that replaces the list does not disturb this pass.
  // Without a list, the pass gets no records.
  if (files) inputs.records = *files;
  inputs.cancelled = [this] { return m_cancel != 0; };
  inputs.cancelBeforeEachRecord = false;
  inputs.clusterToLBA = [this](uint32_t cluster) { return convertClusterToLBA(cluster); };
  inputs.sectorsPerCluster = m_stream->getNumberOfSectorsPerCluster(0);
  inputs.limit = m_archiveFileSize;
  inputs.count = m_archiveFileCount;
  inputs.number = m_archiveNumber;
  inputs.folder = m_tempFolder;
  inputs.source = {__FILE__, 944, 944, 997, 1025};
  try {
    runArchivePass(inputs);
  } catch (const QzIOException&) {
    // Has to stand ahead of the catch-all, which would otherwise swallow read and write errors.
    throw;
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 1025);
  } catch (...) {
    // Any other failure ends the pass quietly; what it archived stays archived.
  }
}
