#pragma once
// The calling thread's last error, as GetLastError keeps it, and the one translation of errno values.
#include <cstdint>

namespace platform {

uint32_t lastError();
void setLastError(uint32_t code);

enum class Transfer { Other, Read, Write };

// Windows code for an errno value; EIO depends on the direction of the transfer that failed.
uint32_t errorFromErrno(int err, Transfer transfer = Transfer::Other);

// Sets the last error from errno (and returns it).
uint32_t setLastErrorFromErrno(int err, Transfer transfer = Transfer::Other);

}  // namespace platform
