/*
 * Static entry points for worker threads: each unpacks its untyped parameter, answers success at
 * once when something it needs is null, and otherwise runs one engine call inside guarded. They
 * differ in where a failure is stored.
 */
#include "controller/RescueThreads.h"

#include "avchd/AvchdRescue.h"
#include "avchd/ZarnErrDetail.h"
#include "common/WorkerGuard.h"
#include "controller/ControllerErrors.h"
#include "controller/FileFormatRescue.h"

namespace {

// The AVCHD facade stores its own failures; what it cannot have stored is answered by the code alone.
void leftToTheFacade(const QzIOException&) {}

template <class Work, class Store>
uint32_t guarded(Work&& work, Store&& store) {
  return runGuarded(kControllerSourceFile, __LINE__, work, store);
}

}  // namespace

uint32_t FileFormatRescueThread::run(void* param) {
  const auto engine = param ? static_cast<FileFormatRescueTheradParam*>(param)->fileFormatRescue : nullptr;
  if (!engine) return kWorkerSucceeded;
  return guarded([&] { engine->run(); }, [&](const QzIOException& error) { engine->setErrDetail(error); });
}

uint32_t FileFormatRescueThread::restoreFile(void* param) {
  if (!param) return kWorkerSucceeded;
  // The copy includes the index and the path, so the controller may reuse its record once this is
  // done.
  RestoreFileThreadParam job = *static_cast<RestoreFileThreadParam*>(param);
  if (!job.archiveFileControl || !job.errDetail || !job.state) return kWorkerSucceeded;
  return guarded(
      [&] {
        // Clears a cancel left over from an earlier job before the writer starts.
        job.archiveFileControl->setCancel(0);
        job.archiveFileControl->setRestoreProgress(0);
        const bool whole = job.archiveFileControl->restoreFile(job.request.index, job.request.path);
        // A false answer means a cancel; failures arrive as exceptions instead.
        job.state->store(whole ? RestoreFileState::Finished : RestoreFileState::Cancelled);
      },
      [&](const QzIOException& error) {
        // The error is stored before the state, so whoever reads Failed finds its details already
        // there.
        job.errDetail->store(error);
        job.state->store(RestoreFileState::Failed);
      });
}

uint32_t AvchdRescueThread::analyzeStreamFile(void* param) {
  if (!param) return kWorkerSucceeded;
  const AvchdRescueThreadParam job = *static_cast<AvchdRescueThreadParam*>(param);
  if (!job.avchdRescue) return kWorkerSucceeded;
  return guarded([&] { job.avchdRescue->analyzeStreamFile(job.spaceBitmap); }, leftToTheFacade);
}

uint32_t AvchdRescueThread::restoreAvchd(void* param) {
  if (!param) return kWorkerSucceeded;
  const AvchdRescueThreadParam job = *static_cast<AvchdRescueThreadParam*>(param);
  if (!job.avchdRescue) return kWorkerSucceeded;
  // The list is copied, not just its pointer, and a null one becomes an empty list.
  const std::vector<std::string> paths = job.paths ? *job.paths : std::vector<std::string>{};
  return guarded([&] { job.avchdRescue->restoreAvchd(paths); }, leftToTheFacade);
}
