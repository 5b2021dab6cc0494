/*
 * Carries out a carving pass: run prepares the card and the plug-ins, has the listed files
 * checked, lets the scan fill m_hits, and rescueHits then hands each hit back to the plug-in that
 * accepted it. Whether m_fatTableInfo is set decides between work by cluster and work by sector,
 * in the scan as in the extraction. A hit names its plug-in by index, so m_plugins must not change
 * during a pass. The cancel flag, the progress and m_fatCheckPending are atomics shared with the
 * controller's thread.
 */
#include "controller/FileFormatRescue.h"

#include <cstring>
#include <new>

#include "avchd/CSpaceBitmap.h"
#include "common/BoundedText.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "controller/SkipClusterMap.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/FileSystemArchive.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/PluginModules.h"

namespace {

constexpr char kPluginFolderName[] = "plugin";
constexpr int kExtractionProgressSpan = 45;
constexpr int kDoneProgress = 100;

// The JPEG plug-in, known by its module's name, is given the card up to its end for every hit: a
// picture may hold further pictures, which are hits of their own.
bool isJpegPlugin(const char* path) {
  // Only the part after the last slash is searched, so a folder with jpg in its name does not
  // count.
  const char* name = std::strrchr(path, '/');
  return std::strstr(name ? name + 1 : path, "jpg") != nullptr;
}

}  // namespace

ZARN_FILE_FORMAT_CONTROL::ZARN_FILE_FORMAT_CONTROL() = default;
ZARN_FILE_FORMAT_CONTROL::~ZARN_FILE_FORMAT_CONTROL() = default;

FileFormatRescue::FileFormatRescue() { initPlugins(); }

FileFormatRescue::~FileFormatRescue() = default;

void FileFormatRescue::fail(unsigned long code, unsigned long line) { QZ_THROW(code, line); }

void FileFormatRescue::initPlugins() { loadPlugins(platform::programFolder() + kPluginFolderName); }

int FileFormatRescue::loadPlugins(const std::string& folder) {
  m_plugins.clear();
  for (auto& loaded : platform::loadPluginModules<TandrelPluginInterface>(folder, kGetPluginInstanceExport)) {
    auto control = std::make_shared<ZARN_FILE_FORMAT_CONTROL>();
    // The path has to be read before the next statement moves the module out of loaded.
    copyBoundedText(control->path, sizeof control->path, loaded.module->path().c_str());
    control->module = std::move(loaded.module);
    control->instance = loaded.instance;
    m_plugins.push_back(std::move(control));
  }
  return static_cast<int>(m_plugins.size());
}

void FileFormatRescue::cancelPlugins() {
  for (const auto& plugin : m_plugins) plugin->instance->cancel();
}

// The letter reaches the plug-ins only in prepareRun. A stream that is not open answers 0 here,
// while a run on it fails.
uint64_t FileFormatRescue::setDriveLetter(char letter) {
  try {
    m_driveLetter = letter;
    m_stream = QzSectorStream::GetInstance();
    return m_stream->IsOpen() ? m_stream->available() : 0;
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 1788);
  }
}

void FileFormatRescue::setArchiveFileInfo(uint32_t archiveFileSize, uint32_t archiveFileCount) {
  m_archiveFileSize = archiveFileSize;
  m_archiveFileCount = archiveFileCount;
}

uint64_t FileFormatRescue::getAvailableLastSector() const {
  // 0 stands for no limit set. A device of 1000 sectors then answers 999, and one without sectors
  // answers 0 instead of wrapping around.
  if (m_lastSector != 0) return m_lastSector;
  const uint64_t sectors = m_stream && m_stream->IsOpen() ? m_stream->available() : 0;
  return sectors ? sectors - 1 : 0;
}

void FileFormatRescue::setErrDetail(const QzIOException& error) { m_errDetail.store(error); }

std::shared_ptr<ArchiveFileVector> FileFormatRescue::getArchiveFileVector() const {
  return std::make_shared<ArchiveFileVector>(m_results.snapshot());
}

void FileFormatRescue::clearArchiveFileVector() { m_results.reset(0); }

void FileFormatRescue::clearRunState() {
  m_progress = 0;
  m_fatCheckPending = 1;
  m_errDetail.clear();
}

int FileFormatRescue::fitsInArchive(uint64_t currentSize, uint64_t itemSize) const {
  return isArchivable(currentSize, itemSize, m_archiveFileIndex, m_archiveFileSize, m_archiveFileCount);
}

uint32_t FileFormatRescue::bytesPerSector() const { return m_stream->getDefaultNumberOfBytesPerSector(); }

std::vector<unsigned char>& FileFormatRescue::bufferOf(uint64_t bytes) {
  // The buffer only grows, so its size may exceed the bytes asked for and callers must keep their
  // own count. Growing can move the data, so no pointer into it may be kept across a larger
  // request.
  if (m_readBuffer.size() < bytes) m_readBuffer.resize(bytes);
  return m_readBuffer;
}

void FileFormatRescue::run() {
  // The controller starts the file-system rescue once this is 0, also after a failed pass.
  struct CheckDone {
    std::atomic<int>& pending;
    ~CheckDone() { pending = 0; }
  } checkDone{m_fatCheckPending};
  m_fatCheckPending = 1;
  m_progress = 0;
  m_errDetail.clear();
  // Without plug-ins the pass ends with progress 0 and no error, and checkDone still releases the
  // file-system rescue.
  if (m_plugins.empty()) return;

  try {
    // Has to come first: it sets m_stream, from which takeScanRecord reads the sector size.
    prepareRun();
    const auto record = takeScanRecord();
    checkFatFiles();
    // Cleared before the scan, so that the file-system rescue need not wait for the whole card to
    // be read.
    m_fatCheckPending = 0;
    // m_cancel starts at 1, so the pass stops here unless setCancel(0) was called before it.
    if (cancelled() || !scan(*record)) {
      cancelPlugins();
      return;
    }
    rescueHits();
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 1598);
  }
}

// Opens the run on every plug-in and empties the lists.
void FileFormatRescue::prepareRun() {
  for (const auto& plugin : m_plugins) plugin->instance->setDriveLetter(m_driveLetter);
  m_stream = QzSectorStream::GetInstance();
  // Without an open card every read would fail with 21, so the run fails with it.
  if (!m_stream->IsOpen()) fail(ERROR_NOT_READY, 1486);
  bufferOf(CarvingScan::kUnitBytes);
  try {
    m_results.reset(m_fatTableInfo ? m_fatTableInfo->getFATNumberOfIndex() : 0);
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 1489);
  }
  m_hits.clear();
  m_skip.reset();
  // A table without cluster geometry cannot place a cluster; the card is carved without it.
  if (m_fatTableInfo && m_fatTableInfo->getSectorPerCluster() == 0) m_fatTableInfo.reset();
}

std::shared_ptr<CardScanRecord> FileFormatRescue::newScanRecord() const {
  // Asks for the stream itself, because m_stream may still be null when a record is made before
  // the first run.
  const QzSectorStream& stream = *QzSectorStream::GetInstance();
  return std::make_shared<CardScanRecord>(m_plugins, stream.available(), stream.getDefaultNumberOfBytesPerSector());
}

// The record set for this run, when it fits; it serves one run only.
std::shared_ptr<CardScanRecord> FileFormatRescue::takeScanRecord() {
  // The move leaves m_scanRecord null, so the next run starts afresh unless setScanRecord is
  // called again. A caller that kept its own pointer sees what this run adds.
  std::shared_ptr<CardScanRecord> record = std::move(m_scanRecord);
  if (!record || !record->isFor(m_plugins, bytesPerSector())) record = newScanRecord();
  return record;
}

bool FileFormatRescue::scan(CardScanRecord& record) {
  const uint64_t last = getAvailableLastSector();
  const uint32_t bps = bytesPerSector();
  CarvingScan scanner(*m_stream, record, m_cancel, m_progress);
  if (!m_fatTableInfo) return scanner.scanSectors(last, bps, m_hits);
  m_skip = std::make_unique<SkipClusterMap>(m_fatTableInfo);
  return scanner.scanClusters(*m_fatTableInfo, *m_skip, last, bps, m_hits);
}

uint64_t FileFormatRescue::candidateEndLBA(size_t hit, uint64_t last) const {
  const bool toCardEnd = hit + 1 == m_hits.size() || isJpegPlugin(m_plugins[m_hits[hit].pluginIndex]->path);
  // Relies on m_hits being in ascending order of lba: with hits at 1000 and 5000, the first
  // candidate ends at 4999.
  if (!toCardEnd) return m_hits[hit + 1].lba - 1;
  // One sector, and with a table one cluster more, stays out at the end. With last at 99999 and 64
  // sectors per cluster the candidate ends at 99934, without a table at 99998.
  const uint64_t reserved = 1 + (m_fatTableInfo ? m_fatTableInfo->getSectorPerCluster() : 0);
  return last > reserved ? last - reserved : 0;
}

void FileFormatRescue::rescueHits() {
  const uint64_t last = getAvailableLastSector();
  const int startProgress = m_progress;
  std::unique_ptr<CarvingArchive> archive;
  if (m_writeArchive == 1) {
    m_archiveFileIndex = 1;
    archive = CarvingArchive::create(m_archiveFolder, m_archiveFileIndex);
    if (!archive) fail(platform::lastError(), 945);
  }
  // prepareRun emptied the list and no hit has been extracted yet, so what it holds now comes from
  // checkFatFiles; those files go into the archive ahead of the carved ones.
  if (m_results.size() != 0) archiveCheckedFiles(archive.get());

  for (size_t i = 0; i < m_hits.size(); ++i) {
    // The extraction adds its span to where the scan stopped: from 55, hit 50 of 100 gives 55 + 45
    // * 50 / 100 = 77.5, stored as 77.
    m_progress = static_cast<int>(startProgress + kExtractionProgressSpan * static_cast<double>(i) / m_hits.size());
    if (cancelled()) {
      cancelPlugins();
      break;
    }
    QZ_FILE_FORMAT_INFO candidate;
    candidate.startLBA = m_hits[i].lba;
    candidate.lastSector = last;
    candidate.bytesPerSector = bytesPerSector();
    candidate.fatTableInfo = m_fatTableInfo;
    candidate.endLBA = candidateEndLBA(i, last);
    TandrelPluginInterface& plugin = *m_plugins[m_hits[i].pluginIndex]->instance;
    if (m_fatTableInfo)
      rescueFromCluster(plugin, archive.get(), candidate);
    else
      rescueFromSector(plugin, archive.get(), candidate);
  }
  // Also reached after a cancel inside the loop, so 100 says that the extraction is over, not that
  // each hit was tried.
  m_progress = kDoneProgress;
}
