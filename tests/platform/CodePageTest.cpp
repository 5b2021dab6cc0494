/*
 * Fixes the 8-bit code page as UTF-8 and upper-casing as a change to ASCII letters alone.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"

TEST(CodePage, WideTextInTheEightBitCodePage) {
  EXPECT_EQ(platform::wideToAnsi(u"DSC_0001.JPG"), "DSC_0001.JPG");
  EXPECT_EQ(platform::wideToAnsi(u"\u00e9t\u00e9 \u20ac"), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(platform::wideToAnsi(u"\U0001F4F7"), "\xF0\x9F\x93\xB7");  // a surrogate pair
  // Neither surrogate has its partner, so each becomes one '?'; the length 4 is passed because the
  // array has no terminator.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(platform::wideToAnsi(std::u16string_view(lone, 4)), "a?b?");
}

TEST(CodePage, UpperCaseLeavesBytesBeyondASCII) {
  EXPECT_EQ(platform::ansiUpperCase("deleted File.jpg"), "DELETED FILE.JPG");
  EXPECT_EQ(platform::ansiUpperCase("\xC3\xA9t\xC3\xA9"), "\xC3\xA9T\xC3\xA9");
}
