/*
 * Picks the rescue engine that suits a card and forwards the callers' requests to it. The boot
 * records are analysed first; the result selects a FAT or an exFAT engine, or tries both in turn,
 * and the chosen engine rates what can be rescued. Only after that does a run do anything. The
 * current engine and analysis are shared pointers guarded by one lock, so another thread can
 * cancel or ask for progress meanwhile. The thread entry points wrap the same two steps and turn
 * failures into exit codes.
 */
#include "fatrescue/FATRescue.h"

#include <exception>
#include <functional>
#include <new>

#include "common/BoundedText.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "common/WorkerGuard.h"
#include "fatrescue/BootRecordAnalysis.h"
#include "fatrescue/StdFATRescue.h"
#include "fatrescue/exfat/ExFATRescue.h"
#include "platform/ErrorCodes.h"

namespace {

// These codes mean that the card holds nothing an engine can work on, so chooseEngine() answers
// RESCUE_LEVEL_NONE instead of failing. ERROR_NOT_SUPPORTED is also what it raises for a file
// system kind without an engine.
bool endsChoiceQuietly(unsigned long code) {
  return code == ERROR_INVALID_FUNCTION || code == ERROR_INVALID_DATA || code == ERROR_NOT_SUPPORTED;
}

// Runs a worker's work on the facade the parameter holds; every failure is stored and answered as
// the exit code.
uint32_t runWorker(void* param, const std::function<void(FATRescue&)>& work) {
  // The worker holds its own share of the facade, which keeps the object alive until the work
  // returns. Without a parameter or a facade there is nothing to do, and that counts as success.
  const std::shared_ptr<FATRescue> rescue = param ? static_cast<FATRescueThreadParam*>(param)->rescue : nullptr;
  if (!rescue) return kWorkerSucceeded;
  return runGuarded(__FILE__, __LINE__, [&] { work(*rescue); },
                    [&](const QzIOException& error) { rescue->setErrDetail(error); });
}

}  // namespace

FATRescue::FATRescue(char driveLetter, const char* tempFolder) : m_driveLetter(driveLetter) {
  if (tempFolder) copyBoundedText(m_tempFolder, sizeof m_tempFolder, tempFolder);
}

// An exception leaving a destructor would end the program, so whatever cleanup() throws is
// dropped.
FATRescue::~FATRescue() {
  try {
    cleanup();
  } catch (...) {
  }
}

// The cancel flag survives: a cancel that came before the analysis began still counts.
void FATRescue::cleanup() {
  m_errDetail.clear();
  std::lock_guard<std::mutex> guard(m_lock);
  m_engine.reset();
  m_bootRecordAnalysis.reset();
}

void FATRescue::setArchiveFileInfo(uint32_t archiveFileSize, uint32_t archiveFileCount) {
  m_archiveFileSize = archiveFileSize;
  m_archiveFileCount = archiveFileCount;
}

// Hands out a share taken under the lock. Callers then use the engine without holding the lock, so
// a long run does not block cancel(), and the engine outlives a cleanup() that happens meanwhile.
std::shared_ptr<FATRescueInterface> FATRescue::engine() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_engine;
}

// A cancel stored before the lock is taken reaches the new engine here, one stored after through
// cancel().
void FATRescue::setEngine(std::shared_ptr<FATRescueInterface> engine) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_cancel) engine->setCancel(1);
  m_engine = std::move(engine);
}

void FATRescue::cancel() {
  // The flag has to be set before the lock is taken. An engine or analysis installed earlier is
  // reached below; one installed later copies the flag while it holds the lock.
  m_cancel = 1;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_engine) m_engine->setCancel(1);
  if (m_bootRecordAnalysis) m_bootRecordAnalysis->setCancel(1);
}

E_RESCUE_LEVEL FATRescue::analyzeRescueLevel() {
  m_rescueLevel = chooseEngine();
  return m_rescueLevel;
}

E_RESCUE_LEVEL FATRescue::chooseEngine() {
  try {
    // Drops the engine and error of an earlier analysis, so a failure before a new engine is set
    // is not reported with old results.
    cleanup();
    auto analysis = std::make_shared<BootRecordAnalysis>(QzSectorStream::GetInstance());
    {
      std::lock_guard<std::mutex> guard(m_lock);
      analysis->setCancel(m_cancel);
      m_bootRecordAnalysis = analysis;
    }
    auto mbr = std::make_shared<MBRData>();
    auto pbr = std::make_shared<PBRData>();
    auto bsr = std::make_shared<BSRData>();
    const FILE_SYSTEM_KIND kind = analysis->analyzeFileSystem(mbr, pbr, bsr);
    // No engine has been set at this point, so after a cancel here the getters answer with their
    // empty defaults.
    if (m_cancel) return RESCUE_LEVEL_NONE;
    switch (kind) {
      case FILE_SYSTEM_FAT: setEngine(makeFatEngine(mbr, pbr)); break;
      case FILE_SYSTEM_EXFAT: setEngine(std::make_shared<ExFATRescue>(mbr, bsr)); break;
      case FILE_SYSTEM_NONE: {
        // Nothing told the kind: the FAT engine may still rebuild a volume, else the exFAT one.
        auto fat = makeFatEngine(mbr, pbr);
        // Set before its analysis starts, so that cancel() can reach it. If it finds nothing, the
        // exFAT engine replaces it and is analysed by the common call after the switch.
        setEngine(fat);
        const E_RESCUE_LEVEL level = fat->analyzeRescueLevel();
        if (level != RESCUE_LEVEL_NONE) return level;
        setEngine(std::make_shared<ExFATRescue>(mbr, bsr));
        break;
      }
      default: QZ_THROW(ERROR_NOT_SUPPORTED, 159);
    }
    return engine()->analyzeRescueLevel();
  } catch (const std::bad_alloc&) {
    // Thrown from inside a handler, this passes the QzIOException handler below and goes straight
    // to the caller.
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 182);
  } catch (const QzIOException& error) {
    if (endsChoiceQuietly(error.getErrorCode())) return RESCUE_LEVEL_NONE;
    throw QzIOException(error);
  }
}

// Attaches the observer before the engine is analysed or published; exFAT engines are created
// without it.
std::shared_ptr<StdFATRescue> FATRescue::makeFatEngine(std::shared_ptr<MBRData> mbr,
                                                       std::shared_ptr<PBRData> pbr) const {
  auto engine = std::make_shared<StdFATRescue>(std::move(mbr), std::move(pbr));
  engine->setSectorRunObserver(m_sectorRunObserver);
  return engine;
}

// Needs an analyzeRescueLevel() that found something; otherwise it returns without an error. The
// folder and archive settings reach the engine only here, so they can be changed until the run
// starts.
void FATRescue::run() {
  const auto current = engine();
  if (m_rescueLevel == RESCUE_LEVEL_NONE || !current) return;
  try {
    current->setTempFolder(m_tempFolder);
    current->setArchiveFileInfo(m_archiveFileSize, m_archiveFileCount);
    current->run(RUN_MODE_ARCHIVE);
  } catch (const QzIOException& error) {
    throw QzIOException(error);
  }
}

std::shared_ptr<ArchiveFileVector> FATRescue::getArchiveFileVector() const {
  const auto current = engine();
  return current ? current->getArchiveFileVector() : nullptr;
}

uint32_t FATRescue::getClusterBufferSize() const {
  const auto current = engine();
  return current ? current->getClusterBufferSize() : 0;
}

// 0 also stands for having no engine, so it is not proof of a real sector.
uint64_t FATRescue::convertClusterToLBA(uint32_t cluster) const {
  const auto current = engine();
  return current ? current->convertClusterToLBA(cluster) : 0;
}

uint32_t FATRescue::getSectorPerCluster() const {
  const auto current = engine();
  return current ? current->getSectorPerCluster() : 0;
}

uint64_t FATRescue::getAvailableLastSector() const {
  const auto current = engine();
  return current ? current->getAvailableLastSector() : 0;
}

// Unlike the shared pointers handed out by other getters, this raw pointer keeps nothing alive.
ZarnCriticalSection* FATRescue::getCriticalSection() const {
  const auto current = engine();
  return current ? current->getCriticalSection() : nullptr;
}

std::shared_ptr<FATTableInfo> FATRescue::getSkipFATTableInfo() const {
  const auto current = engine();
  return current ? current->getSkipFATTableInfo() : nullptr;
}

// Asks the engine, whereas run() decides by the level stored from the last analysis.
E_RESCUE_LEVEL FATRescue::getRescueLevel() const {
  const auto current = engine();
  return current ? current->getRescueLevel() : RESCUE_LEVEL_NONE;
}

uint32_t FATRescue::getRescueProgress() const {
  const auto current = engine();
  return current ? current->getRescueProgress() : 0;
}

// The facade's own error comes before the engine's. With neither an own error nor an engine,
// detail is left as the caller passed it.
void FATRescue::getErrDetail(ZARN_ERR_DETAIL& detail) const {
  if (m_errDetail.errorCode() != 0) {
    detail = m_errDetail.snapshot();
  } else if (const auto current = engine()) {
    current->getErrDetail(detail);
  }
}

// The facade's own store takes only errors that occur while there is no engine, such as a failed
// boot record analysis.
void FATRescue::setErrDetail(const QzIOException& error) {
  if (const auto current = engine()) {
    current->setErrDetail(error);
  } else {
    m_errDetail.store(error);
  }
}

// The exit code tells only whether the analysis failed; the level found is read afterwards through
// getRescueLevel().
uint32_t FATRescueThread::analyzeRescueLevel(void* param) {
  return runWorker(param, [](FATRescue& rescue) { rescue.analyzeRescueLevel(); });
}

uint32_t FATRescueThread::run(void* param) {
  return runWorker(param, [](FATRescue& rescue) { rescue.run(); });
}
