// Writes the AVCHD streams the fuzz targets start from (fuzz/make-seeds calls it): short
// recordings of two whole groups of pictures at a low mux rate, so that a few dozen KiB hold what the
// salvage keeps, and a synthetic 3D clip for the dependent-view parser.
//   avchd_fuzz_seed_streams FOLDER
#include <cstdio>
#include <string>

#include "tests/avchd/ByteView.h"
#include "tests/avchd/SourcePackets.h"
#include "tests/support/avchd/AvchdStream.h"

namespace {

testsupport::AvchdStreamOptions shortRecording() {
  testsupport::AvchdStreamOptions options;
  options.frames = 31;  // two groups of 15 and the first picture of a third, which the salvage trims
  options.width = 320;
  options.height = 240;
  options.videoKbps = 200;
  options.audioKbps = 64;
  options.muxRate = 400000;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  testsupport::makeAvchdStream(shortRecording(), folder + "first-recording.mts");
  testsupport::AvchdStreamOptions later = shortRecording();
  later.patternOffsetSeconds = 3;
  later.timestampOffsetSeconds = 100;
  later.recorded = testsupport::CalendarTime{2024, 5, 17, 11, 0, 0};
  later.firstAts = 5000000;
  testsupport::makeAvchdStream(later, folder + "second-recording.mts");
  avchdtest::ClipSpec threeD;
  threeD.threeDimensional = true;
  threeD.pictures = 16;
  threeD.gop = 8;
  threeD.offsetSequences = 5;
  avchdtest::saveBytes(folder + "synthetic-3d-clip.mts", avchdtest::syntheticClip(threeD));
  return 0;
}
