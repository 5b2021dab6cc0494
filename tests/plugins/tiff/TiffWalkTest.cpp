// The IFD walk of run candidates on files that lie: cycles, too many directories, broken tables,
// and offsets, lengths and counts chosen so that 32-bit arithmetic would wrap.
#include <gtest/gtest.h>

#include <functional>

#include "tests/plugins/tiff/TiffFixtures.h"

using namespace tifftest;

namespace {

// A chain of `count` IFDs, each with one strip of 100 bytes at offset 8.
std::vector<uint8_t> ifdChain(uint32_t count) {
  TiffBuilder tiff;
  tiff.appendFill(100, 0x33);
  uint32_t previous = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t ifd = tiff.appendIfd(imageEntries(tiff, 8, 100));
    if (previous) {
      tiff.setNextIfd(previous, ifd);
    } else {
      tiff.setFirstIfd(ifd);
    }
    previous = ifd;
  }
  return tiff.bytes();
}

// One IFD whose SubIFDs are `subIfds` copies of an image IFD, each at its own offset.
std::vector<uint8_t> manySubIfds(uint32_t subIfds) {
  TiffBuilder tiff;
  tiff.appendFill(100, 0x33);
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < subIfds; ++i) offsets.push_back(tiff.appendIfd(imageEntries(tiff, 8, 100)));
  auto entries = imageEntries(tiff, 8, 100);
  entries.push_back(tiff.longs(SUB_IFDS, offsets));
  tiff.setFirstIfd(tiff.appendIfd(entries));
  return tiff.bytes();
}

std::vector<uint8_t> ifdWithEntries(uint32_t count) {
  TiffBuilder tiff;
  tiff.appendFill(100, 0x33);
  auto entries = imageEntries(tiff, 8, 100);
  while (entries.size() < count) entries.push_back(tiff.shorts(ROWS_PER_STRIP, {1}));
  entries.resize(count);
  tiff.setFirstIfd(tiff.appendIfd(entries));
  return tiff.bytes();
}

// StripOffsets of `values` LONG values lying at offset 8; the last one is 8, the strip is 100 bytes.
std::vector<uint8_t> longStripOffsets(uint32_t values) {
  TiffBuilder tiff;
  std::vector<uint32_t> offsets(values, 0x7FFFFFFF);
  offsets.back() = 8;
  const uint32_t valueAt = tiff.append(tiff.longs(STRIP_OFFSETS, offsets).value);
  const uint32_t ifd = tiff.appendIfd({tiff.shorts(COMPRESSION, {1}), tiff.raw(STRIP_OFFSETS, LONG, values, valueAt),
                                       tiff.longs(STRIP_BYTE_COUNTS, {100})});
  tiff.setFirstIfd(ifd);
  return tiff.bytes();
}

// StripOffsets {8, 1000} whose values lie at `valueAt` relative to an IFD at 0x400.
std::vector<uint8_t> stripValuesNearIfd(int32_t valueAtFromIfd) {
  constexpr uint32_t kIfd = 0x400;
  TiffBuilder tiff;
  tiff.padTo(kIfd, 0x11);
  const uint32_t valueAt = kIfd + valueAtFromIfd;
  const std::vector<TiffEntry> entries = {tiff.shorts(COMPRESSION, {1}), tiff.raw(STRIP_OFFSETS, LONG, 2, valueAt),
                                          tiff.longs(STRIP_BYTE_COUNTS, {100, 200})};
  EXPECT_EQ(tiff.appendIfd(entries), kIfd);
  tiff.padTo(kIfd + 0x200, 0x11);
  tiff.putBytes(valueAt, tiff.longs(STRIP_OFFSETS, {8, 1000}).value);
  tiff.setFirstIfd(kIfd);
  return tiff.bytes();
}

// The size of a file that ends with the last of its IFDs or their values.
constexpr uint64_t kWholeFile = UINT64_MAX;

struct WalkCase {
  const char* name;
  std::function<std::vector<uint8_t>()> file;
  int result;
  uint64_t size;
};

class TiffWalk : public TiffRunAnalysis, public testing::WithParamInterface<WalkCase> {};

}  // namespace

TEST_P(TiffWalk, EndsAndSizesAsTheFileAllows) {
  const std::vector<uint8_t> file = GetParam().file();
  const RunAnswer answer = analyze(file);
  EXPECT_EQ(answer.result, GetParam().result);
  if (GetParam().result == 1) {
    EXPECT_EQ(answer.file.fileSize, GetParam().size == kWholeFile ? file.size() : GetParam().size);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TiffWalk,
    testing::Values(
        // Cycles: an IFD already read ends its chain, and the walk counts as finished.
        WalkCase{"NextIfdPointsToItself",
                 [] {
                   TiffBuilder tiff = stripFile();
                   const uint32_t ifd = tiff.bytes()[4] | tiff.bytes()[5] << 8;
                   tiff.setNextIfd(ifd, ifd);
                   return tiff.bytes();
                 },
                 1, kWholeFile},
        WalkCase{"TwoIfdsPointAtEachOther",
                 [] {
                   TiffBuilder tiff;
                   tiff.appendFill(300, 0x33);
                   const uint32_t second = tiff.appendIfd(imageEntries(tiff, 8, 300));
                   const uint32_t first = tiff.appendIfd(imageEntries(tiff, 8, 100), second);
                   tiff.setNextIfd(second, first);
                   tiff.setFirstIfd(first);
                   return tiff.bytes();
                 },
                 1, kWholeFile},
        WalkCase{"SubIfdLeadsBackToTheFirstIfd",
                 [] {
                   TiffBuilder tiff;
                   tiff.appendFill(100, 0x33);
                   auto entries = imageEntries(tiff, 8, 100);
                   entries.push_back(tiff.raw(SUB_IFDS, LONG, 1, 0x200));
                   tiff.padTo(0x200);
                   tiff.setFirstIfd(tiff.appendIfd(entries));
                   return tiff.bytes();
                 },
                 1, kWholeFile},
        WalkCase{"ChainOf256Ifds", [] { return ifdChain(256); }, 1, kWholeFile},
        WalkCase{"ChainOf257Ifds", [] { return ifdChain(257); }, 0, 0},
        WalkCase{"255SubIfds", [] { return manySubIfds(255); }, 1, kWholeFile},
        WalkCase{"256SubIfds", [] { return manySubIfds(256); }, 0, 0},
        // Broken tables.
        WalkCase{"IfdOf100Entries", [] { return ifdWithEntries(100); }, 1, kWholeFile},
        WalkCase{"IfdOf101Entries", [] { return ifdWithEntries(101); }, 0, 0},
        WalkCase{"IfdOfNoEntries",
                 [] {
                   TiffBuilder tiff;
                   tiff.setFirstIfd(tiff.appendIfd({}));
                   return tiff.bytes();
                 },
                 0, 0},
        WalkCase{"FirstIfdBeyondTheRegion",
                 [] {
                   TiffBuilder tiff = stripFile();
                   tiff.setFirstIfd(0x7FFFFFF0);
                   return tiff.bytes();
                 },
                 0, 0},
        WalkCase{"EntryTableCutByTheRegionsEnd",
                 [] {
                   TiffBuilder tiff;
                   tiff.padTo(512 - 8);
                   tiff.setFirstIfd(tiff.appendIfd({}));
                   tiff.put16(512 - 8, 3);  // three entries claimed, 6 bytes left in the region
                   return tiff.bytes();
                 },
                 0, 0},
        WalkCase{"ImageDataEndBeyond4GiB",  // as a 32-bit sum it would be 0x100
                 [] {
                   TiffBuilder tiff;
                   tiff.setFirstIfd(tiff.appendIfd(imageEntries(tiff, 0xFFFFFF00, 0x200)));
                   return tiff.bytes();
                 },
                 0, 0},
        WalkCase{"ValueSizeBeyond4GiB",  // as a 32-bit product the 0x40000001 LONGs would be 4 bytes
                 [] {
                   TiffBuilder tiff;
                   tiff.appendFill(100, 0x33);
                   tiff.setFirstIfd(tiff.appendIfd({tiff.shorts(COMPRESSION, {1}),
                                                    tiff.raw(STRIP_OFFSETS, LONG, 0x40000001, 8),
                                                    tiff.longs(STRIP_BYTE_COUNTS, {100})}));
                   return tiff.bytes();
                 },
                 0, 0},
        WalkCase{"ValueOfOneMiBIsRead", [] { return longStripOffsets(1 << 18); }, 1, kWholeFile},
        WalkCase{"ValueAboveOneMiBIsNot", [] { return longStripOffsets((1 << 18) + 1); }, 0, 0},
        // Values before their IFD, whose window test must not wrap; the second strip ends at 1200,
        // values behind it at the IFD's offset 0x400 plus where they lie, plus their 8 bytes.
        WalkCase{"ValueEndsWhereItsIfdBegins", [] { return stripValuesNearIfd(-8); }, 1, 1200},
        WalkCase{"ValueLongBeforeItsIfd", [] { return stripValuesNearIfd(-0x300); }, 1, 1200},
        WalkCase{"ValueInsideItsWindow", [] { return stripValuesNearIfd(0x100); }, 1, 0x400 + 0x100 + 8},
        WalkCase{"ValueAtTheWindowsEnd", [] { return stripValuesNearIfd(1206 - 8); }, 1, 0x400 + 1206}),
    [](const testing::TestParamInfo<WalkCase>& param) { return param.param.name; });

TEST_F(TiffRunAnalysis, ManyIfdsPointingAtOneLargeValueCostBoundedReading) {
  TiffBuilder tiff;
  const uint32_t block = tiff.appendFill(1 << 20, 0x44);
  uint32_t previous = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    std::vector<TiffEntry> entries(100, tiff.raw(STRIP_OFFSETS, LONG, 1 << 18, block));
    const uint32_t ifd = tiff.appendIfd(entries);
    if (previous) {
      tiff.setNextIfd(previous, ifd);
    } else {
      tiff.setFirstIfd(ifd);
    }
    previous = ifd;
  }
  EXPECT_EQ(analyze(tiff.bytes()).result, 0);
  uint64_t bytesRead = 0;
  for (const auto& read : card.card().reads()) bytesRead += read.length;
  EXPECT_LT(bytesRead, 80u << 20);
}
