#pragma once
// AVCHD transport streams made at test time: ffmpeg encodes a test pattern with H.264 and AC-3 into
// a 192-byte-packet transport stream at a constant mux rate, and a post-processor of our own turns
// it into what a camcorder writes: a PMT with the HDMV registration descriptors, PCR in packets of
// their own on PID 0x1001, a SIT instead of the SDT, the recording time as an MDPM SEI message
// behind the access unit delimiter and parameter sets of every I picture, arrival stamps in exact
// steps of 2256 (the 18 Mbit/s step) that may start just below the 30-bit wrap, and null packets up
// to a multiple of 6144 bytes. The PCR keeps the pace of ffmpeg's mux rate, so that a stream muxed
// slower than 18 Mbit/s (a long one kept small) still has its clock in step with its pictures.
#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

struct CalendarTime {
  int year, month, day, hour, minute, second;
};

struct AvchdStreamOptions {
  int frames = 90;  // at 29.97 pictures per second
  int gop = 15;
  int width = 720;
  int height = 480;
  int videoFormat = 3;    // the HDMV codes of the PMT: 480p
  int frameRateCode = 4;  // 29.97
  int videoKbps = 12000;  // constant
  int audioKbps = 192;
  uint32_t muxRate = 18000000;
  double patternOffsetSeconds = 0;    // where in the test pattern the stream begins
  double timestampOffsetSeconds = 0;  // added to every PTS and DTS, as a later recording would have
  std::optional<CalendarTime> recorded = CalendarTime{2024, 5, 17, 10, 30, 0};  // none: no MDPM
  // The stamps pass 2^30 1024 packets in, at a boundary of 2048-byte units.
  uint32_t firstAts = (1u << 30) - 2256 * 1024;
};

inline constexpr uint32_t kFixtureAtsStep = 2256;

// Writes the stream to path; throws std::runtime_error when ffmpeg is missing or fails.
void makeAvchdStream(const AvchdStreamOptions& options, const std::string& path);

// The stream of these options in the build tree's fixture cache, made by the first process that asks
// for it (tests run one process each); throws as makeAvchdStream does.
const std::string& cachedAvchdStream(const AvchdStreamOptions& options);

}  // namespace testsupport
