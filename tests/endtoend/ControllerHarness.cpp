/*
 * Drives a TandrelController the way a user interface would: it starts a job, polls its progress
 * and picks up the results while the job runs. A rescue comes first; it fills the list of records,
 * which decides when a cancel is due, and the controller's files can then be saved by index. Each
 * rescue, save and rebuild is measured against the same time bound from its own start. Errors the
 * controller throws and jobs that overrun become test failures, so callers get a plain result
 * instead of an exception.
 */
#include "tests/endtoend/ControllerHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "common/QzException.h"

namespace endtoend {

namespace {

constexpr auto kPollPause = std::chrono::milliseconds(50);

// A carved file's name may be nothing but its extension, such as ".JPG", which gives "JPG" here; a
// name without a dot is compared whole. The cast to unsigned char is needed because toupper is
// undefined for negative values.
bool isPictureName(const std::string& name) {
  const auto dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return extension == "JPG" || extension == "JPEG" || extension == "TIF" || extension == "MPO";
}

std::string describe(const QzIOException& error) {
  return "error " + std::to_string(error.getErrorCode()) + " at " + error.getErrorFileName() + ":" +
         std::to_string(error.getErrorLineNo());
}

}  // namespace

std::string shownName(const ARCHIVE_FILE_INFO& record) {
  return record.longFileName[0] ? record.longFileName : record.fileName;
}

ControllerHarness::ControllerHarness(std::chrono::seconds bound)
    : m_bound(bound), m_controller(std::make_unique<TandrelController>()) {}

// The steady clock does not jump when the system time is set, so the bound measures real waiting
// time.
bool ControllerHarness::pastBound(std::chrono::steady_clock::time_point start) const {
  return std::chrono::steady_clock::now() - start > m_bound;
}

// A picture's thumbnail is made from a copy in the work folder, removed once shown.
void ControllerHarness::fetchNewRecords() {
  // Starting at the number of records already held fetches each record once, however often this is
  // polled.
  for (unsigned index = static_cast<unsigned>(m_records.size()); index < m_controller->getNumberOfRescueFiles();
       ++index) {
    std::shared_ptr<ARCHIVE_FILE_INFO> record = m_controller->getArchiveFileInfo(index);
    EXPECT_NE(record, nullptr) << "record " << index;
    if (record && isPictureName(record->fileName)) {
      char path[260] = {};
      try {
        m_controller->restoreFile(index, path, 0);
        // The overload with an error code does not throw, so a copy that cannot be removed does
        // not end the rescue.
        std::error_code ignored;
        if (path[0]) std::filesystem::remove(path, ignored);
      } catch (const QzIOException&) {
        // the result list skips a file whose thumbnail fails
      }
    }
    // A null record is kept as well, so that positions in m_records stay the controller's indexes.
    m_records.push_back(std::move(record));
  }
}

// Returns true only when the progress reached 100; false means that stop() asked for an end, the
// bound passed or the controller threw.
bool ControllerHarness::poll(char driveLetter, bool avchd, const std::function<bool()>& stop) {
  m_records.clear();
  m_progress.clear();
  const auto start = std::chrono::steady_clock::now();
  try {
    m_controller->rescue(driveLetter, avchd ? 1 : 0);
    for (;;) {
      // The progress is read before the records, so when it says 100 the fetch that follows still
      // picks up the last ones.
      const unsigned long value = m_controller->getRescueProgress();
      m_progress.push_back(value);
      fetchNewRecords();
      if (value == 100 || stop()) return value == 100;
      if (pastBound(start)) {
        ADD_FAILURE() << "the rescue did not end within " << m_bound.count() << " s; last progress " << value;
        m_controller->cancel();
        return false;
      }
      std::this_thread::sleep_for(kPollPause);
    }
  } catch (const QzIOException& error) {
    ADD_FAILURE() << "the rescue failed: " << describe(error);
    return false;
  }
}

bool ControllerHarness::rescue(char driveLetter, bool avchd) {
  return poll(driveLetter, avchd, [] { return false; });
}

// A rescue that reaches 100 first leaves nothing to cancel, so the answer is false. poll() also
// returns false after an error, and HasFailure() tells that from a wanted stop; it counts earlier
// failures of the same test too.
bool ControllerHarness::rescueAndCancel(char driveLetter, bool avchd, size_t afterRecords) {
  if (poll(driveLetter, avchd, [&] { return m_records.size() >= afterRecords; })) return false;
  if (testing::Test::HasFailure()) return false;
  m_controller->cancel();
  return true;
}

SavedFile ControllerHarness::save(unsigned index, const std::string& folder, bool mayBeRefused) {
  SavedFile saved;
  saved.index = index;
  saved.record = m_controller->getArchiveFileInfo(index);
  char number[16];
  // The index in front, as in "0007 ", keeps apart files whose shown names are equal, which carved
  // files with bare extensions often have.
  std::snprintf(number, sizeof number, "%04u ", index);
  std::string path = folder + "/" + number + shownName(*saved.record);
  saved.onWorker = saved.record->fileSize > kAsyncSaveThreshold;
  const auto start = std::chrono::steady_clock::now();
  try {
    m_controller->saveFile(index, path.data(), saved.onWorker ? 1 : 0);
    // A save that is not on a worker is complete when saveFile returns, so this loop is skipped
    // and progress stays empty.
    while (saved.onWorker) {
      saved.progress.push_back(m_controller->getRestoreFileProgress());
      if (saved.progress.back() == 100) break;
      if (pastBound(start)) {
        ADD_FAILURE() << "the save of " << path << " did not end within " << m_bound.count() << " s";
        return saved;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Set only after success: a path left empty tells the caller that the save was refused or ran
    // out of time.
    saved.path = path;
  } catch (const QzIOException& error) {
    saved.refusal = error.getErrorCode();
    if (!mayBeRefused)
      ADD_FAILURE() << "the save of record " << index << " (" << shownName(*saved.record)
                    << ") failed: " << describe(error);
  }
  return saved;
}

std::vector<SavedFile> ControllerHarness::saveAll(const std::string& folder) {
  std::vector<SavedFile> saved;
  for (unsigned index = 0; index < m_controller->getNumberOfRescueFiles(); ++index)
    saved.push_back(save(index, folder));
  return saved;
}

bool ControllerHarness::rebuildAvchd(const std::string& folder, const std::vector<std::string>& streams) {
  const auto start = std::chrono::steady_clock::now();
  try {
    m_controller->restoreAvchd(folder, std::make_shared<std::vector<std::string>>(streams));
    for (;;) {
      unsigned long analysis = 0, done = 0, build = 0;
      m_controller->getRestoreAvchdProgress(analysis, done, build);
      // Both figures at 100 are not enough; the worker must also have ended before the rebuild
      // counts as done.
      if (analysis == 100 && build == 100 && !m_controller->isAvchdRunning()) return true;
      if (pastBound(start)) {
        ADD_FAILURE() << "the AVCHD rebuild did not end within " << m_bound.count() << " s";
        m_controller->cancelRestoreAvchd();
        return false;
      }
      std::this_thread::sleep_for(kPollPause);
    }
  } catch (const QzIOException& error) {
    ADD_FAILURE() << "the AVCHD rebuild failed: " << describe(error);
    return false;
  }
}

}  // namespace endtoend
