#pragma once
// The program's own codes of the AVCHD database writers.
#include <cstdint>

inline constexpr uint32_t kErrorFieldValue = 0xE0010001;     // a value wider than its field, or widths differ
inline constexpr uint32_t kErrorFieldRead = 0xE0010002;      // a wider field read as one byte
inline constexpr uint32_t kErrorNoOpenLength = 0xE0010003;   // a length field closed when none is open
inline constexpr uint32_t kErrorLengthNotBytes = 0xE0010004; // a section that is not whole bytes
inline constexpr uint32_t kErrorLengthOpen = 0xE0010005;     // bytes taken while a length is open
inline constexpr uint32_t kErrorOutsideFormat = 0xE0010006;  // a count or code the format does not allow
inline constexpr uint32_t kErrorPathCombine = 0xE0000002;    // a folder and a name could not be joined
