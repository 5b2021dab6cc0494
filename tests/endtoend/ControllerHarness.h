#pragma once
// The controller driven as the wizard drives it: a rescue of a drive letter polled every 50 ms, each
// new record fetched by index as it appears (a picture restored into the work folder for its
// thumbnail, as the result list does), the records saved into a folder (on the restore worker,
// polled to 100, above 5 MiB), the saved AVCHD streams rebuilt into a tree, and cancel. Every wait
// has a bound; a controller that does not get there fails the test instead of hanging it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/TandrelController.h"
#include "tests/support/TempDir.h"

namespace endtoend {

// The wizard hands a file above this size to the restore worker.
inline constexpr uint64_t kAsyncSaveThreshold = 0x500000;

struct SavedFile {
  unsigned index = 0;
  std::shared_ptr<ARCHIVE_FILE_INFO> record;
  std::string path;
  bool onWorker = false;                // saved by the restore worker
  std::vector<unsigned long> progress;  // what its polls answered, in order
  unsigned long refusal = 0;            // the error a save that may be refused answered
};

class ControllerHarness {
 public:
  explicit ControllerHarness(std::chrono::seconds bound = std::chrono::seconds(300));

  TandrelController& controller() { return *m_controller; }

  // Rescues the drive and polls to 100; false (and a failure of the test) on a hang or an error.
  bool rescue(char driveLetter, bool avchd);
  // Rescues the drive and cancels it, as the user does, once the polls have fetched that many
  // records; false when the rescue ended first, hung or failed.
  bool rescueAndCancel(char driveLetter, bool avchd, size_t afterRecords);
  // Every record, in the order the polls fetched them.
  const std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>>& records() const { return m_records; }
  // The progress values the polls answered, in order.
  const std::vector<unsigned long>& progress() const { return m_progress; }

  // Saves the record under "NNNN name" in the folder, as the wizard's save loop does; a failure
  // fails the test unless the save may be refused.
  SavedFile save(unsigned index, const std::string& folder, bool mayBeRefused = false);
  // Saves every record; the files written, in index order.
  std::vector<SavedFile> saveAll(const std::string& folder);

  // Rebuilds the AVCHD tree below the folder for the saved streams; false on a hang or an error.
  bool rebuildAvchd(const std::string& folder, const std::vector<std::string>& streams);

  void cancel() { m_controller->cancel(); }

 private:
  // Rescues and polls until 100 (true) or until `stop` answers true (false).
  bool poll(char driveLetter, bool avchd, const std::function<bool()>& stop);
  void fetchNewRecords();
  bool pastBound(std::chrono::steady_clock::time_point start) const;

  const std::chrono::seconds m_bound;
  testsupport::PrivateTemporaryFolder m_temporary;  // the work folder is the test's own
  std::unique_ptr<TandrelController> m_controller;
  std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> m_records;
  std::vector<unsigned long> m_progress;
};

// The name a record is saved under: its long name, else its short one.
std::string shownName(const ARCHIVE_FILE_INFO& record);

}  // namespace endtoend
