/*
 * Pins down the sector bitmap: a new one has every sector set, runs are cleared and set again, and
 * searches look for the next set sector. Two kinds of failure are kept apart throughout: a query
 * outside the bitmap returns false and leaves its output alone, while a search that starts inside
 * and finds nothing succeeds with kNotFound.
 */
#include <gtest/gtest.h>

#include "avchd/CSpaceBitmap.h"

namespace {

// Put into the output before a search, so that a refused search can be seen to have left it
// unwritten.
constexpr unsigned kUnset = 12345;

// For starts inside the bitmap only, as a refused search fails the test here.
unsigned searchFrom(const CSpaceBitmap& bitmap, unsigned start) {
  unsigned found = kUnset;
  EXPECT_TRUE(bitmap.Search(start, &found));
  return found;
}

}  // namespace

TEST(CSpaceBitmap, EmptyBitmapAnswersEveryQueryWithFalse) {
  for (const CSpaceBitmap& bitmap : {CSpaceBitmap(), CSpaceBitmap(0)}) {
    unsigned found = kUnset;
    EXPECT_FALSE(bitmap.Search(0, &found));
    EXPECT_EQ(found, kUnset);
    EXPECT_FALSE(bitmap.IsValid(0, 1));
    EXPECT_EQ(bitmap.byteCount(), 0u);
  }
  CSpaceBitmap empty(0);
  EXPECT_FALSE(empty.BitOn(0, 1));
}

// Ten bits leave six spare ones in the second byte. Once all ten sectors are cleared, a search
// that looked at the spare bits would report a sector from 10 to 15.
TEST(CSpaceBitmap, TenSectorsUseTwoBytesAndNoBitPastTheEnd) {
  CSpaceBitmap bitmap(10);
  EXPECT_EQ(bitmap.byteCount(), 2u);
  EXPECT_TRUE(bitmap.IsValid(0, 10));
  EXPECT_FALSE(bitmap.IsValid(0, 11));
  EXPECT_TRUE(bitmap.IsValid(9, 1));
  EXPECT_FALSE(bitmap.test(10));
  EXPECT_FALSE(bitmap.BitOn(10, 1));
  ASSERT_TRUE(bitmap.BitOff(0, 10));
  EXPECT_EQ(searchFrom(bitmap, 0), CSpaceBitmap::kNotFound);
}

struct ClearedRun {
  unsigned first;
  unsigned count;
};

class CSpaceBitmapClearing : public testing::TestWithParam<ClearedRun> {};

// Run {3, 10} clears sectors 3 to 12, so a search from 3 must answer 13. Runs {0, 40} and {39, 1}
// reach the end, where the answer is kNotFound.
TEST_P(CSpaceBitmapClearing, ClearsExactlyTheRun) {
  const ClearedRun run = GetParam();
  CSpaceBitmap bitmap(40);
  ASSERT_TRUE(bitmap.BitOff(run.first, run.count));
  for (unsigned s = 0; s < 40; ++s) {
    EXPECT_EQ(bitmap.test(s), s < run.first || s >= run.first + run.count) << "sector " << s;
  }
  EXPECT_FALSE(bitmap.IsValid(run.first, run.count));
  EXPECT_EQ(searchFrom(bitmap, run.first), run.first + run.count < 40 ? run.first + run.count : CSpaceBitmap::kNotFound);
  ASSERT_TRUE(bitmap.BitOn(run.first, run.count));
  EXPECT_TRUE(bitmap.IsValid(0, 40));
}

// The runs cover a whole byte, a part of two bytes, everything, a single bit, the last bit of a
// byte with three full bytes after it, and the last sector.
INSTANTIATE_TEST_SUITE_P(Runs, CSpaceBitmapClearing,
                         testing::Values(ClearedRun{8, 8}, ClearedRun{3, 10}, ClearedRun{0, 40}, ClearedRun{5, 1},
                                         ClearedRun{7, 25}, ClearedRun{39, 1}));

TEST(CSpaceBitmap, SearchSkipsClearBitsAndStopsAtTheEnd) {
  CSpaceBitmap bitmap(200);
  ASSERT_TRUE(bitmap.BitOff(0, 200));
  ASSERT_TRUE(bitmap.BitOn(3, 1));
  ASSERT_TRUE(bitmap.BitOn(20, 1));
  ASSERT_TRUE(bitmap.BitOn(190, 1));
  EXPECT_EQ(searchFrom(bitmap, 0), 3u);
  EXPECT_EQ(searchFrom(bitmap, 5), 20u);
  EXPECT_EQ(searchFrom(bitmap, 21), 190u);
  // Sector 191 is still inside the bitmap, so the search succeeds with kNotFound; 200 is the first
  // sector outside and is refused.
  EXPECT_EQ(searchFrom(bitmap, 191), CSpaceBitmap::kNotFound);
  unsigned found = kUnset;
  EXPECT_FALSE(bitmap.Search(200, &found));
  EXPECT_EQ(found, kUnset);
}

TEST(CSpaceBitmap, RunsPastTheEndAreRefusedWithoutWriting) {
  CSpaceBitmap bitmap(16);
  EXPECT_FALSE(bitmap.BitOff(10, 7));
  // These ends wrap in 32 bits: 1 + 0xFFFFFFFF is 0 and 0xFFFFFFF0 + 0x20 is 16, which a check of
  // the plain sum against the size would let through.
  EXPECT_FALSE(bitmap.BitOff(1, 0xFFFFFFFF));
  EXPECT_FALSE(bitmap.BitOff(0xFFFFFFF0, 0x20));
  EXPECT_FALSE(bitmap.IsValid(0xFFFFFFFF, 2));
  EXPECT_TRUE(bitmap.IsValid(0, 16));
}

TEST(CSpaceBitmap, SetRunLengthCountsConsecutiveSetSectors) {
  CSpaceBitmap bitmap(100);
  ASSERT_TRUE(bitmap.BitOff(70, 1));
  // Sectors 3 to 69 are 67 in number. The second argument caps the count, a clear start gives 0,
  // and the end of the bitmap stops the last run after sectors 71 to 99.
  EXPECT_EQ(bitmap.setRunLength(3, 1000), 67u);
  EXPECT_EQ(bitmap.setRunLength(3, 10), 10u);
  EXPECT_EQ(bitmap.setRunLength(70, 10), 0u);
  EXPECT_EQ(bitmap.setRunLength(71, 1000), 29u);
}

// A card of more than 2^32 sectors is covered up to sector 2^32 - 2: the byte count does not wrap,
// and the last bits can be cleared and found.
TEST(CSpaceBitmap, CardAbove32BitSectorsIsClampedNotWrapped) {
  CSpaceBitmap bitmap(uint64_t{1} << 33);
  ASSERT_FALSE(bitmap.isEmpty()) << "needs 512 MiB";
  EXPECT_EQ(bitmap.bitCount(), CSpaceBitmap::kMaxSectors);
  EXPECT_EQ(bitmap.byteCount(), uint64_t{1} << 29);
  // Clears 0xFFFFFFF0 to 0xFFFFFFFD, which leaves 0xFFFFFFFE as the one set sector from there on;
  // a run of two from it would pass the end.
  ASSERT_TRUE(bitmap.BitOff(0xFFFFFFF0, 14));
  EXPECT_EQ(searchFrom(bitmap, 0xFFFFFFF0), 0xFFFFFFFEu);
  EXPECT_FALSE(bitmap.IsValid(0xFFFFFFFE, 2));
  EXPECT_TRUE(bitmap.IsValid(0xFFFFFFFE, 1));
}
