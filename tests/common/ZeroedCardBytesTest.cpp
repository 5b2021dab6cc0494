// The card's bytes that saves zeroed: ranges that touch or overlap become one, and a question about
// a range answers whether any of its bytes is among them.
#include <gtest/gtest.h>

#include "common/ZeroedCardBytes.h"

TEST(ZeroedCardBytes, AnswersForEveryByteOfTheRangesAddedAndNoOther) {
  ZeroedCardBytes zeroed;
  EXPECT_FALSE(zeroed.overlaps(0, 1000));
  zeroed.add(1000, 500);  // bytes 1000 to 1499
  zeroed.add(3000, 10);   // 3000 to 3009
  struct Case {
    uint64_t first, length;
    bool overlaps;
  };
  for (const Case c : {Case{0, 1000, false}, Case{999, 2, true}, Case{1499, 1, true}, Case{1500, 1500, false},
                       Case{1200, 0, false}, Case{0, 10000, true}, Case{3009, 5, true}, Case{3010, 1, false}})
    EXPECT_EQ(zeroed.overlaps(c.first, c.length), c.overlaps) << c.first << "+" << c.length;

  zeroed.add(1500, 1500);  // joins the two
  EXPECT_TRUE(zeroed.overlaps(2000, 1));
  zeroed.add(500, 600);  // overlaps the first from before it
  EXPECT_TRUE(zeroed.overlaps(500, 1));
  EXPECT_FALSE(zeroed.overlaps(499, 1));
  EXPECT_FALSE(zeroed.overlaps(3010, 100));
  zeroed.clear();
  EXPECT_FALSE(zeroed.overlaps(0, 10000));
}

TEST(ZeroedCardBytes, RangesNearTheEndOfTheNumbers) {
  ZeroedCardBytes zeroed;
  zeroed.add(UINT64_MAX - 100, 50);
  EXPECT_TRUE(zeroed.overlaps(UINT64_MAX - 60, 20));
  EXPECT_FALSE(zeroed.overlaps(UINT64_MAX - 50, 50));
}
