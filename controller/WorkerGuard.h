#pragma once
// The body of a worker procedure: nothing may escape a thread, so every failure becomes a
// QzIOException (out of memory 8, anything else a code of the program), is handed to the record
// the controller reads, and is answered as the worker's exit code.
#include <cstdint>
#include <new>

#include "common/QzException.h"
#include "controller/ControllerErrors.h"
#include "controller/RescueWorker.h"
#include "platform/ErrorCodes.h"

template <class Work, class Store>
uint32_t runGuarded(Work&& work, Store&& store) {
  try {
    try {
      work();
      return RescueWorker::kSucceeded;
    } catch (const QzIOException&) {
      throw;
    } catch (const std::bad_alloc&) {
      throwControllerError(ERROR_NOT_ENOUGH_MEMORY, __LINE__);
    } catch (...) {
      throwControllerError(kErrorUnexpected, __LINE__);
    }
  } catch (const QzIOException& error) {
    store(error);
    return static_cast<uint32_t>(error.getErrorCode());
  }
}
