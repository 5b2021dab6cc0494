#pragma once
// The limits and value sets of the AVCHD database format. The writers check every count and code
// against them; the stream analysis applies them beforehand, so that no usable clip fails a writer.
#include <cstddef>
#include <cstdint>

#include "avchd/DatabaseErrors.h"
#include "common/QzException.h"

// Throws the out-of-format error from the calling source file and the given line.
#define FORMAT_CHECK(condition, line) \
  do {                                \
    if (!(condition)) QZ_THROW(kErrorOutsideFormat, line); \
  } while (false)

namespace avchd {

inline constexpr uint8_t kCodingH264 = 0x1B;
inline constexpr uint8_t kCodingMvc = 0x20;
inline constexpr uint8_t kCodingLpcm = 0x80;
inline constexpr uint8_t kCodingAc3 = 0x81;
inline constexpr uint8_t kCodingPresentationGraphics = 0x90;
inline constexpr uint8_t kCodingInteractiveGraphics = 0x91;

inline constexpr uint16_t kPidProgramMap = 0x0100;
inline constexpr uint16_t kPidPcr = 0x1001;
inline constexpr uint16_t kPidBaseView = 0x1011;
inline constexpr uint16_t kPidDependentView = 0x1012;

inline constexpr size_t kMaxStreams = 9;
inline constexpr size_t kMaxCoarseEntries = 0x6000;
inline constexpr size_t kMaxFineEntries = 180000;
inline constexpr size_t kMaxPlayItems = 900;
inline constexpr size_t kMaxPlayLists = 999;

inline constexpr bool isKnownCodingType(uint8_t type) {
  return type == kCodingH264 || type == kCodingLpcm || type == kCodingAc3 || type == kCodingPresentationGraphics ||
         type == kCodingInteractiveGraphics;
}
inline constexpr bool isAudioCodingType(uint8_t type) { return type == kCodingLpcm || type == kCodingAc3; }
inline constexpr bool isGraphicsCodingType(uint8_t type) {
  return type == kCodingPresentationGraphics || type == kCodingInteractiveGraphics;
}

inline constexpr bool isVideoFormat(uint8_t code) { return code >= 1 && code <= 6; }
inline constexpr bool isFrameRate(uint8_t code) { return (code >= 1 && code <= 4) || code == 6 || code == 7; }
inline constexpr bool isAspectRatio(uint8_t code) { return code == 2 || code == 3; }
inline constexpr bool isAudioPresentationType(uint8_t code) { return code == 1 || code == 3 || code == 6; }
inline constexpr bool isSamplingFrequency(uint8_t code) { return code == 1 || code == 4 || code == 5; }

// The dependent view of a 3D clip allows fewer codes.
inline constexpr bool isDependentVideoFormat(uint8_t code) { return code >= 4 && code <= 6; }
inline constexpr bool isDependentFrameRate(uint8_t code) { return isFrameRate(code) && code != 2; }
inline constexpr bool isDependentAspectRatio(uint8_t code) { return code == 3; }

inline constexpr bool isResolutionCode(uint8_t code) { return code >= 1 && code <= 4; }

}  // namespace avchd
