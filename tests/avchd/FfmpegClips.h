#pragma once
// Real streams for the rebuild: H.264 and AC-3 in 192-byte source packets, made by ffmpeg, their
// program map rewritten with the HDMV descriptors a camera writes.
#include <cstdint>
#include <string>

#include "tests/avchd/SourcePackets.h"

namespace avchdtest {

struct FfmpegClipSpec {
  uint32_t width = 1920;
  uint32_t height = 1080;
  double seconds = 2.0;
  uint8_t videoFormat = 6;  // 1080p
  uint8_t frameRate = 4;    // 29.97
  uint32_t muxRate = 18000000;
};

// A clip long enough for ffmpeg's Blu-ray reader, which lists no title under three minutes: small
// pictures of one colour at a low rate.
FfmpegClipSpec longClip();

// Writes the clip to the path; false (with a test failure) when ffmpeg fails.
bool makeFfmpegClip(const std::string& path, const FfmpegClipSpec& spec);

// Replaces the section of every program map packet.
void rewriteProgramMap(Bytes& stream, const std::vector<PmtEntry>& entries);

}  // namespace avchdtest
