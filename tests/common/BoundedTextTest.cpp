#include <gtest/gtest.h>

#include "common/BoundedText.h"

TEST(BoundedText, CopiesWholeTextThatFits) {
  char field[8];
  copyBoundedText(field, sizeof field, "PHOTO");
  EXPECT_STREQ(field, "PHOTO");
}

TEST(BoundedText, CutsAtCapacityAndNeverSplitsACharacter) {
  char field[5];
  copyBoundedText(field, sizeof field, "abcdefg");
  EXPECT_STREQ(field, "abcd");
  // "ab" then U+00E9 (two bytes) then "x": the cut at 4 bytes would split nothing, at 3 it would.
  char narrow[4];
  copyBoundedText(narrow, sizeof narrow, "ab\xC3\xA9x");
  EXPECT_STREQ(narrow, "ab");
}

TEST(BoundedText, NullSourceGivesEmptyText) {
  char field[4] = "xyz";
  copyBoundedText(field, sizeof field, nullptr);
  EXPECT_STREQ(field, "");
}
