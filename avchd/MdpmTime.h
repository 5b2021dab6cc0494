#pragma once
// The camera's recording time as AVCHD video carries it: an SEI message of user data with the MDPM
// identifier in the H.264 stream, whose tags 0x18 and 0x19 hold date and time in BCD.
#include <cstdint>
#include <optional>

struct MdpmStart {
  uint32_t dataStart;       // offset in the packet just after "MDPM"
  uint32_t expectedLength;  // bytes of MDPM data the SEI payload declares
};

// Searches a video packet for the start of an MDPM message.
std::optional<MdpmStart> findMdpmStart(const uint8_t* packet);

// Seconds since 1970 UTC of the recording time in the collected MDPM data, taken as local time;
// 0, which stands for no time, when the data holds no valid time or one in the year 1970.
int64_t decodeMdpm(const uint8_t* data, uint32_t length);
