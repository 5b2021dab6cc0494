#pragma once
// The body of a worker thread's procedure. Nothing may escape a thread: every failure becomes a
// QzIOException (out of memory 8, anything else kErrorUnexpected, named after the caller's source
// file and line), is handed to the record the polling thread reads, and is answered as the exit code.
#include <cstdint>
#include <new>

#include "common/QzException.h"
#include "platform/ErrorCodes.h"

// What every worker procedure answers on success.
inline constexpr uint32_t kWorkerSucceeded = 0xFFFFFFFF;

template <class Work, class Store>
uint32_t runGuarded(const char* sourceFile, unsigned long line, Work&& work, Store&& store) {
  try {
    try {
      work();
      return kWorkerSucceeded;
    } catch (const QzIOException&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw QzIOException(ERROR_NOT_ENOUGH_MEMORY, sourceFile, line);
    } catch (...) {
      throw QzIOException(kErrorUnexpected, sourceFile, line);
    }
  } catch (const QzIOException& error) {
    store(error);
    return static_cast<uint32_t>(error.getErrorCode());
  }
}
