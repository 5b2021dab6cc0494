// The size texts of the drive list, the confirmation page and the result list, at the edges of
// their units.
#include <gtest/gtest.h>

#include "app/pages/FormatByteSize.h"

TEST(FormatByteSize, EachUnitFromItsFirstByte) {
  struct Case {
    uint64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0KB"},
      {1, "  1 Byte"},
      {999, "999 Byte"},
      {1023, "1023 Byte"},
      {1024, "1.000 KB"},
      {1536, "1.500 KB"},
      {(1u << 20) - 1, "1023.999 KB"},
      {1u << 20, "1.000 MB"},
      {(1u << 30) - 1, "1024.000 MB"},
      {1u << 30, "1.000 GB"},
      {31'914'983'424ull, "29.723 GB"},             // a 32 GB card
      {2'000'398'934'016ull, "1863.017 GB"},        // a 2 TB disk
      {UINT64_MAX, "17179869184.000 GB"},           // from the exact value, in double precision
  };
  for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}
