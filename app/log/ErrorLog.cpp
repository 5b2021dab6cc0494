/*
 * Builds an error report as text and appends it to a log file. Write reads the clock once and
 * gives that moment to both GetLogFileName and FormatReport, so the name and the Time line agree,
 * and reports of the same second share a file. FormatReport touches no file and takes the drive
 * and library details from the context; GetDllVersionList gets the library list from the
 * controller.
 */
#include "app/log/ErrorLog.h"

#include <cstdio>
#include <cstring>

#include "app/host/InvokingUser.h"
#include "app/host/UserFiles.h"
#include "common/QzSystemVersionInfo.h"
#include "platform/FileVersion.h"
#include "platform/LocalTime.h"
#include "platform/OsVersion.h"

namespace {

constexpr char kLogFolder[] = "/halvomend/Log";
constexpr char kLogPrefix[] = "PELK_";
constexpr char kUnknown[] = "Unknown";
constexpr size_t kLibraryNameWidth = 18;

std::string formatTime(std::time_t moment, const char* format) {
  const std::tm local = platform::localTime(moment);
  // The longer of the two formats used here needs 19 characters and a terminator for a four-digit
  // year, so 32 is enough.
  char text[32] = {};
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// The system-name table; the version the layer answers for this system is named after the system.
std::string GetOsName() {
  switch (QzSystemVersionInfo().getVersion()) {
    case E_OS_WIN98:
      return "Windows 98 ";
    case E_OS_WIN98SE:
      return "Windows 98 Second Edition ";
    case E_OS_WINME:
      return "Windows Millennium Edition ";
    case E_OS_WIN2000:
      return "Windows 2000 ";
    case E_OS_WINXP:
      return "Windows XP ";
    case E_OS_WINVISTA:
      return "Windows Vista ";
    case E_OS_WIN7:
      return "Windows 7 ";
    case E_OS_WIN8:
      return platform::osDisplayName();
    // A version outside the table leaves the OS line in the report with nothing after its colon.
    default:
      return {};
  }
}

// The program's file name and its version, empty when the file carries none.
platform::FileVersionInfo GetApplicationVersion() {
  platform::FileVersionInfo info = platform::programVersionInfo();
  if (info.version == "-") info.version.clear();
  return info;
}

// The array may be filled to its last byte without a terminator; strnlen then stops at the
// capacity.
std::string boundedText(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

// One line of the report: the two texts around " : ", the label padded as the layout asks.
std::string line(const std::string& label, const std::string& value) { return " " + label + " : " + value + "\n"; }

std::string section(const char* title) { return std::string("\n\n") + title + "\n"; }

}  // namespace

// Answers a copy, so the result does not depend on how long the controller keeps its list. A null
// list counts as empty; exceptions other than QzIOException pass to the caller.
std::vector<DLLVersionInfo> GetDllVersionList(TandrelControllerInterface& controller) {
  try {
    const std::vector<DLLVersionInfo>* list = controller.getDLLVersionList();
    return list ? *list : std::vector<DLLVersionInfo>();
  } catch (const QzIOException&) {
    return {};
  }
}

ErrorLog::ErrorLog(Clock clock) : m_clock(std::move(clock)) {}

std::string ErrorLog::GetLogFolderPath() {
  const std::string state = host::userStateFolder();
  // An empty state folder must stay empty: with the suffix added it would become a path at the
  // file system's root, and Write could no longer tell that there is no place for the log.
  return state.empty() ? std::string() : state + kLogFolder;
}

std::string ErrorLog::GetLogFileName(std::time_t now) { return kLogPrefix + formatTime(now, "%Y%m%d%H%M%S") + ".log"; }

std::string ErrorLog::FormatReport(const ErrorLogContext& context, int part, const QzException& error,
                                   std::time_t now) {
  std::string report = context.caption + "\n";
  report += section("--- Date ---") + line("Time", formatTime(now, "%Y/%m/%d %H:%M:%S"));
  report += section("--- System Info ---") + line("OS", GetOsName());
  report += section("--- Application Info ---");
  const platform::FileVersionInfo program = GetApplicationVersion();
  report += line(program.name + "  ", program.version);
  for (const DLLVersionInfo& library : context.libraries) {
    std::string name = boundedText(library.name, sizeof library.name);
    // Pads but never cuts: a 10-character name gets 8 blanks, while one longer than 18 is kept
    // whole and moves its colon to the right.
    if (name.size() < kLibraryNameWidth) name.resize(kLibraryNameWidth, ' ');
    report += line(name, boundedText(library.version, sizeof library.version));
  }
  report += section("--- Drive Info ---");
  report += line("Drive     ", context.drive ? std::string(1, context.drive) : kUnknown);
  // The size follows the drive letter: with no drive chosen it reads Unknown, whatever driveSize
  // holds.
  report += line("Drive Size", context.drive ? context.driveSize : kUnknown);
  report += section("--- Error Info ---");
  // Written as a signed 32-bit number, so 0xFFFFFFFF appears as -1.
  report += line("ErrorCode", std::to_string(static_cast<int32_t>(error.getErrorCode())));
  report += line("ErrorStr ", error.toString());
  if (context.operatorMode) {
    report += line("ErrorPart", std::to_string(part));
    report += line("ErrorFile", error.getErrorFileName());
    report += line("ErrorLine", std::to_string(static_cast<int32_t>(error.getErrorLineNo())));
  }
  // The extra line break keeps this report apart from the next one appended to the same file.
  return report + "\n";
}

void ErrorLog::Write(const ErrorLogContext& context, int part, const QzException& error) const {
  const std::string folder = GetLogFolderPath();
  // Mode 0700 closes the folders made here to other users; folders already there keep their mode.
  if (folder.empty() || !host::createUserFolders(folder, 0700)) return;
  const std::time_t now = m_clock();
  host::appendToUserFile(folder, GetLogFileName(now), FormatReport(context, part, error, now));
}
