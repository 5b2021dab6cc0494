/*
 * Passes each long operation to the scanner or the database builder through run, which decides who
 * may write the shared error record and rethrows failures. An analysis scans the card, lists the
 * streams while marking their sectors in a second bitmap, then excludes uncertain file finds whose
 * clusters touch those sectors. One lock guards the lists, bitmap and folder and is held only for
 * short exchanges, so another thread can poll meanwhile. A second lock guards the ownership of the
 * error record.
 */
#include "avchd/AvchdRescue.h"

#include <algorithm>
#include <new>

#include "avchd/CSpaceBitmap.h"
#include "avchd/DatabaseCreate.h"
#include "avchd/SalCmdAvc.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"

namespace {

// Whether a cluster's sectors take in a stream's: only sectors inside the bitmap can, since streams
// are found only there; a number below 2 names no cluster.
bool holdsStreamSector(const CSpaceBitmap& listed, const QzSectorStream& stream, uint32_t cluster,
                       uint32_t sectorsPerCluster) {
  if (cluster < 2) return false;
  const uint64_t first = stream.ConvertClusterToLBA(cluster);
  if (first >= listed.bitCount()) return false;
  // Clips a cluster that runs past the bitmap: with 1000 bits, a first sector of 990 and 64
  // sectors per cluster, only 10 are tested.
  const auto inside = static_cast<uint32_t>(std::min<uint64_t>(sectorsPerCluster, listed.bitCount() - first));
  return inside != 0 && !listed.IsValid(static_cast<uint32_t>(first), inside);
}

// An engine made without a card can still rebuild a database; its scan refuses to run (sector size 0).
uint32_t cardSectorSize() {
  const QzSectorStream* stream = QzSectorStream::GetInstance();
  return stream->IsOpen() ? stream->getNumberOfBytesPerSector() : 0;
}

}  // namespace

AvchdRescue::AvchdRescue() : AvchdRescue(std::make_shared<DatabaseCreate>()) {}

// The sector size is read once, here, so the card must be open before this object is made if it is
// to scan.
AvchdRescue::AvchdRescue(std::shared_ptr<DatabaseCreate> builder)
    : m_analyzer(std::make_shared<CSalCmdAvc>(cardSectorSize())),
      m_builder(std::move(builder)) {}

AvchdRescue::~AvchdRescue() = default;

// The flag stays set until the caller passes 0; no operation here clears it, so a leftover cancel
// would end the next analysis early.
void AvchdRescue::setCancel(int flag) {
  m_cancel = flag;
  m_analyzer->setCancel(flag);
  m_builder->setCancel(flag);
}

void AvchdRescue::setOperatorMode(int flag) {
  m_operatorMode = flag;
  m_analyzer->setOperatorMode(flag);
}

void AvchdRescue::setArchiveFolder(const char* folder) { m_analyzer->setArchiveFolder(folder); }

void AvchdRescue::setArchiveFileInfo(unsigned long limit, unsigned long count) {
  m_analyzer->setArchiveFileInfo(limit, count);
}

void AvchdRescue::setFatFileVector(std::shared_ptr<ArchiveFileVector> files) {
  const std::lock_guard<std::mutex> guard(m_lock);
  m_fatFiles = std::move(files);
}

void AvchdRescue::analyzeStreamFile(std::shared_ptr<CSpaceBitmap> bitmap) {
  run([&] {
    {
      const std::lock_guard<std::mutex> guard(m_lock);
      m_spaceBitmap = bitmap;
    }
    m_analyzer->scan(bitmap.get());
    // A cancelled scan leaves the former stream list in place, because the new one is installed
    // only in listStreams.
    if (m_cancel) return;
    // The full sector count: the bitmap covers what it can of a card beyond 2^32 sectors.
    const auto listed = std::make_shared<CSpaceBitmap>(QzSectorStream::GetInstance()->available());
    listStreams(*listed);
    if (m_cancel) return;
    std::shared_ptr<ArchiveFileVector> files;
    {
      const std::lock_guard<std::mutex> guard(m_lock);
      // Taking a shared pointer keeps the list alive if setFatFileVector swaps it, and lets the
      // long check run without the lock.
      files = m_fatFiles;
    }
    CheckFileList(files, listed);
  }, Role::Worker);
}

// A new list replaces the last one; each stream is appended complete and ready.
void AvchdRescue::listStreams(CSpaceBitmap& listed) {
  const auto streams = std::make_shared<ArchiveFileVector>();
  {
    const std::lock_guard<std::mutex> guard(m_lock);
    // The empty list is published before it is filled, so a poll sees it grow.
    m_streamFiles = streams;
  }
  const auto append = [this, &streams](std::shared_ptr<ARCHIVE_FILE_INFO> record) {
    // Locked once per record. m_lock is not recursive, so it must not be held around
    // buildArchiveList, which calls back into this.
    const std::lock_guard<std::mutex> guard(m_lock);
    streams->push_back(std::move(record));
  };
  m_analyzer->buildArchiveList(append, &listed, this);
}

unsigned long AvchdRescue::getRescueProgress() const { return m_analyzer->getProgress(); }

std::shared_ptr<ArchiveFileVector> AvchdRescue::getArchiveFileVector() const {
  const std::lock_guard<std::mutex> guard(m_lock);
  // Copying the vector lets the caller iterate while more streams are appended; the records
  // themselves remain shared.
  return m_streamFiles ? std::make_shared<ArchiveFileVector>(*m_streamFiles) : nullptr;
}

void AvchdRescue::CheckFileList(const std::shared_ptr<ArchiveFileVector>& files,
                                const std::shared_ptr<CSpaceBitmap>& bitmap) {
  if (!files) return;
  if (!bitmap) QZ_THROW(ERROR_INVALID_PARAMETER, 247);
  const QzSectorStream& stream = *QzSectorStream::GetInstance();
  const uint32_t sectorsPerCluster = stream.getNumberOfSectorsPerCluster(0);
  for (const std::shared_ptr<ARCHIVE_FILE_INFO>& record : *files) {
    if (m_cancel) return;
    // Only uncertain finds with a known cluster list are judged; a find of a surer kind stays
    // listed even where it overlaps a stream.
    if (!record || record->isExcluded() || !isUncertainRescueKind(record->rescueKind) || !record->clusterList) continue;
    for (const uint32_t cluster : *record->clusterList) {
      if (m_cancel) return;
      if (holdsStreamSector(*bitmap, stream, cluster, sectorsPerCluster)) {
        // One shared cluster is enough to drop the find. The record is marked, not erased, so the
        // list keeps its size during the loop.
        record->excluded = 1;
        break;
      }
    }
  }
}

void AvchdRescue::restoreStreamFile(std::shared_ptr<ARCHIVE_FILE_INFO> record, const char* path, uint64_t requested,
                                    int zeroSource) {
  run([&] {
    // Checked inside run, so that a bad argument is handled like any other failure.
    if (!record || path == nullptr) QZ_THROW(ERROR_INVALID_PARAMETER, __LINE__);
    m_analyzer->restoreChain(record->startPosition, path, requested, zeroSource);
  }, Role::StreamRestore);
}

void AvchdRescue::zeroStreamOnCard(std::shared_ptr<ARCHIVE_FILE_INFO> record, uint64_t requested) {
  run([&] {
    if (!record) QZ_THROW(ERROR_INVALID_PARAMETER, __LINE__);
    m_analyzer->zeroChain(record->startPosition, requested);
  }, Role::StreamRestore);
}

unsigned long AvchdRescue::getRestoreFileProgress() const { return m_analyzer->getRestoreProgress(); }
void AvchdRescue::resetRestoreFileProgress() { m_analyzer->resetRestoreProgress(); }

void AvchdRescue::setRestoreFolderPath(const std::string& folder) {
  const std::lock_guard<std::mutex> guard(m_lock);
  m_restoreFolderPath = folder;
}

void AvchdRescue::restoreAvchd(const std::vector<std::string>& paths) {
  run([&] {
    std::string root;
    {
      const std::lock_guard<std::mutex> guard(m_lock);
      // The build works with this copy, so a folder set while it runs applies to the next one.
      root = m_restoreFolderPath;
    }
    m_builder->create(paths, root);
  }, Role::Worker);
}

void AvchdRescue::getRestoreAvchdProgress(unsigned long& analysisPercent, unsigned long& streamsDone,
                                          unsigned long& buildPercent) const {
  m_builder->getProgress(analysisPercent, streamsDone, buildPercent);
}

void AvchdRescue::setErrDetail(const QzIOException& error) { m_errDetail.store(error); }

void AvchdRescue::getErrDetail(ZARN_ERR_DETAIL& detail) const { detail = m_errDetail.snapshot(); }

// Each operation starts with an empty error record when the record is its own; a failure is
// stored there and passed on as a copy, running out of memory as code 8.
template <typename Operation>
void AvchdRescue::run(Operation&& operation, Role role) {
  {
    const std::lock_guard<std::mutex> guard(m_errorOwnerLock);
    if (role == Role::Worker) {
      ++m_workersRunning;
      m_workerFailureStored = false;
    }
    // Follows the worker bookkeeping above. A stream restore clears the record only if no worker
    // is running and no worker failure is stored.
    if (ownsErrDetail(role)) m_errDetail.clear();
  }
  struct Leave {
    AvchdRescue& facade;
    Role role;
    ~Leave() {
      // Runs on every exit, a throw included. The handler below has released this lock by then and
      // has already stored a worker's failure, so the count never falls to 0 with that failure
      // still unrecorded.
      const std::lock_guard<std::mutex> guard(facade.m_errorOwnerLock);
      if (role == Role::Worker) --facade.m_workersRunning;
    }
  } leave{*this, role};
  try {
    // A handler does not catch what its sibling throws, so the conversion of bad_alloc sits in an
    // inner try where the outer catch can store it.
    try {
      operation();
    } catch (const std::bad_alloc&) {
      QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, __LINE__);
    }
  } catch (const QzIOException& error) {
    const std::lock_guard<std::mutex> guard(m_errorOwnerLock);
    // For example, a restore failing beside an analysis finds one worker running, leaves the
    // record alone and still throws to its caller.
    if (ownsErrDetail(role)) setErrDetail(error);
    if (role == Role::Worker) m_workerFailureStored = true;
    throw QzIOException(error);
  }
}
