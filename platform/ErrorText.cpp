/*
 * Looks up the text for an error code, first through a replaceable source function and otherwise
 * in a fixed table. The two public calls share one function object behind a mutex, so the source
 * can be exchanged while other threads ask for texts. The table is constant and is read without
 * the lock.
 */
#include "ErrorText.h"

#include <mutex>
#include <utility>

#include "ErrorCodes.h"

namespace platform {

namespace {

// The texts carry no line end, because systemErrorText appends it. Null means that the table has
// no text for the code.
const char* builtInText(uint32_t code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_INVALID_FUNCTION: return "The device refused the request.";
    case ERROR_FILE_NOT_FOUND: return "The file or device could not be found.";
    case ERROR_PATH_NOT_FOUND: return "The path could not be found.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is not valid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory is available to complete the operation.";
    case ERROR_INVALID_DATA: return "The data is not valid.";
    case ERROR_NOT_READY: return "The device is not ready.";
    case ERROR_WRITE_FAULT: return "The device cannot be written to.";
    case ERROR_READ_FAULT: return "The device cannot be read from.";
    case ERROR_GEN_FAILURE: return "The device is not working.";
    case ERROR_SHARING_VIOLATION: return "The file is in use by another process.";
    case ERROR_HANDLE_EOF: return "The end of the data was reached.";
    case ERROR_NOT_SUPPORTED: return "The request is not supported.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_INVALID_PARAMETER: return "The parameter is not valid.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_SEEK_ON_DEVICE: return "The position on the device could not be set.";
    case ERROR_DIR_NOT_EMPTY: return "The folder is not empty.";
    case ERROR_BUSY: return "The requested resource is in use.";
    case ERROR_ALREADY_EXISTS: return "The file already exists.";
    case ERROR_FILENAME_EXCED_RANGE: return "The file name or path is too long.";
    case ERROR_BAD_DEVICE: return "The drive is neither a disk nor an image file.";
    default: return nullptr;
  }
}

std::mutex g_sourceMutex;
ErrorTextSource g_source;

}  // namespace

std::optional<std::string> systemErrorText(uint32_t code) {
  {
    // The source runs while the mutex is held, so it must not call systemErrorText or
    // setErrorTextSource itself.
    std::lock_guard<std::mutex> guard(g_sourceMutex);
    // An installed source has the last word: when it answers nothing, the table is not consulted.
    if (g_source) return g_source(code);
  }
  const char* text = builtInText(code);
  if (!text) return std::nullopt;
  // Code 5, for example, gives "Access is denied.\r\n".
  return std::string(text) + "\r\n";
}

void setErrorTextSource(ErrorTextSource source) {
  std::lock_guard<std::mutex> guard(g_sourceMutex);
  g_source = std::move(source);
}

}  // namespace platform
