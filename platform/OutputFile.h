#pragma once
// Files the engines write on the PC (never on the card): created anew, an existing one replaced.
#include <cstddef>
#include <cstdint>

namespace platform {

// Creates the file at path and writes the bytes; ERROR_SUCCESS, or the Windows code of the failure
// (a file that could be created but not written is left as far as it was written).
uint32_t writeNewFile(const char* path, const unsigned char* bytes, size_t length);

}  // namespace platform
