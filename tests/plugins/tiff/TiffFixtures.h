#pragma once
// Synthetic files and the card they are laid on, shared by the analysis tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plugins/tiff/ZarnTiffRescue.h"
#include "tests/plugins/tiff/PluginCalls.h"
#include "tests/plugins/tiff/TestCard.h"
#include "tests/plugins/tiff/TiffBuilder.h"

namespace tifftest {

inline constexpr uint64_t kFileLBA = 100;

// One IFD of StripOffsets {8, 1000}, StripByteCounts {992, 500} and Compression 1 behind the strips;
// the entries `more` follow those three.
TiffBuilder stripFile(const std::vector<TiffEntry>& more = {}, bool withCompression = true, bool bigEndian = false);

// The entries of an IFD with one strip of image data.
std::vector<TiffEntry> imageEntries(const TiffBuilder& tiff, uint32_t offset, uint32_t length, uint16_t compression = 1);

// Bytes that pass for a JPEG stream: FF D8 first and, unless withEnd is false, FF D9 last.
std::vector<uint8_t> jpegBlock(uint32_t length, bool withEnd = true);

inline uint64_t sectorsFor(uint64_t bytes, uint32_t sectorSize = 512) { return (bytes + sectorSize - 1) / sectorSize; }

class TiffRunAnalysis : public testing::Test {
 protected:
  TestCard card{4096};
  ZarnTiffRescue plugin;

  // Lays the file at kFileLBA and analyses it with a region of the file's sectors plus `slack`.
  RunAnswer analyze(const std::vector<uint8_t>& file, uint64_t slack = 0) {
    card.lay(kFileLBA, file);
    return analyzeRun(plugin, kFileLBA, kFileLBA + sectorsFor(file.size()) - 1 + slack);
  }
};

}  // namespace tifftest
