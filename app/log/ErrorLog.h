#pragma once
// The error log: a plain-text report appended whenever a guarded operation of the wizard fails. Each
// report goes into the file of the second it is written in, PELK_<yyyymmddhhmmss>.log, in the
// invoking user's state folder ($XDG_STATE_HOME/halvomend/Log, else ~/.local/state/halvomend/Log),
// and belongs to that user. The log never reports its own failures: a report that cannot be written
// is lost.
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "common/QzException.h"
#include "controller/TandrelControllerInterface.h"

// The part codes, by the place that failed.
enum ErrorPart : int {
  ERRPART_SCAN = 1000,
  ERRPART_SCAN_UNKNOWN = 1001,
  ERRPART_RESCUE_START = 1002,
  ERRPART_PREVIEW = 1200,
  ERRPART_SAVE = 1300,
  ERRPART_RESCUE_TIME = 1400,
  ERRPART_ABOUT = 1500,
};

// What the main dialog knows when it writes a report.
struct ErrorLogContext {
  std::string caption;                    // m_strCaption
  char drive = 0;                         // m_chDrive; 0 before one is chosen
  std::string driveSize;                  // m_strDriveSize
  bool operatorMode = false;              // m_bOperatorMode: adds part, file and line
  std::vector<DLLVersionInfo> libraries;  // the controller's version list, taken once
};

// The controller's version list; empty when asking for it fails.
std::vector<DLLVersionInfo> GetDllVersionList(TandrelControllerInterface& controller);

class ErrorLog {
 public:
  using Clock = std::function<std::time_t()>;

  // The clock gives the time of each report; the real one unless a test chooses another.
  explicit ErrorLog(Clock clock = [] { return std::time(nullptr); });

  void Write(const ErrorLogContext& context, int part, const QzException& error) const;

  // The report's text, as Write appends it.
  static std::string FormatReport(const ErrorLogContext& context, int part, const QzException& error, std::time_t now);

  static std::string GetLogFolderPath();
  static std::string GetLogFileName(std::time_t now);

 private:
  Clock m_clock;
};
