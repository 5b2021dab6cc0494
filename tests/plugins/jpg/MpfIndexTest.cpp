/*
 * Builds MPF segments byte by byte and checks what parseMpfSegment reads from them or rejects.
 * MpfSegment lays out header, IFD and entry array in either byte order, and small helpers then
 * shorten the result or overwrite one byte of it. Each case pairs such a segment with the expected
 * index, so a change to the builder's layout also shifts the byte positions that the damaged cases
 * rely on.
 */
#include "plugins/jpg/MpfIndex.h"

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

constexpr uint16_t kVersion = 0xB000, kNumberOfImages = 0xB001, kMpEntry = 0xB002, kUidList = 0xB003;
constexpr uint16_t kShort = 3, kLong = 4, kUndefined = 7;
constexpr uint32_t kEntriesHere = 0xFFFFFFFF;  // stands for the offset of the entry array the builder lays out

struct IfdEntry {
  uint16_t tag, type;
  uint32_t count, value;
};

struct PictureEntry {
  uint32_t attribute, size, offset;
};

// An MPF segment from its marker on: the IFD holds the entries given (its count field says
// `declared`), the entry array follows it.
struct MpfSegment {
  // The members are filled by position in the cases below, so their order matters; the default is
  // big-endian.
  bool littleEndian = false;
  std::vector<IfdEntry> ifd;
  // When empty, the count field states the real number of IFD entries; a value makes the field
  // differ from what is laid out.
  std::optional<uint16_t> declared;
  std::vector<PictureEntry> pictures;

  Bytes bytes() const {
    Bytes out{0xFF, 0xE2, 0, 0, 'M', 'P', 'F', 0};
    const auto put = [&](uint32_t value, int width) {
      for (int i = 0; i < width; ++i) {
        // Big-endian starts with the highest byte: for a width of 2 the shifts are 8, then 0.
        // Little-endian runs the other way.
        const int shift = littleEndian ? 8 * i : 8 * (width - 1 - i);
        out.push_back(static_cast<unsigned char>(value >> shift));
      }
    };
    if (littleEndian) out.insert(out.end(), {0x49, 0x49, 0x2A, 0x00});
    else out.insert(out.end(), {0x4D, 0x4D, 0x00, 0x2A});
    // The IFD's offset counts from the byte order mark, not from the segment's marker, so the IFD
    // begins at segment byte 16.
    put(8, 4);
    put(declared.value_or(static_cast<uint16_t>(ifd.size())), 2);
    // Sums the header, the entry count, 12 bytes per IFD entry and the closing 4-byte field. Three
    // entries give 8 + 2 + 36 + 4 = 50. It uses the entries really written, so a false `declared`
    // does not move the array.
    const uint32_t entries = static_cast<uint32_t>(8 + 2 + 12 * ifd.size() + 4);
    for (const IfdEntry& e : ifd) {
      put(e.tag, 2);
      put(e.type, 2);
      put(e.count, 4);
      put(e.value == kEntriesHere ? entries : e.value, 4);
    }
    put(0, 4);
    for (const PictureEntry& p : pictures) {
      put(p.attribute, 4);
      put(p.size, 4);
      put(p.offset, 4);
      // Fills each picture entry up to 16 bytes, the size that standardIfd multiplies by the
      // number of images.
      put(0, 4);
    }
    return out;
  }
};

std::vector<IfdEntry> standardIfd(uint32_t images) {
  return {{kVersion, kUndefined, 4, 0x30313030}, {kNumberOfImages, kLong, 1, images}, {kMpEntry, kUndefined, 16 * images, kEntriesHere}};
}

// The third picture starts where the second ends: 59990 + 50000 = 109990.
const std::vector<PictureEntry> kTwoPictures{{0x20020002, 60000, 0}, {0x00020002, 50000, 59990}};
const std::vector<PictureEntry> kThreePictures{{0x20020002, 60000, 0}, {0x00020002, 50000, 59990}, {0x00020002, 40000, 109990}};

// entries leaves out the primary picture, so a complete index of two pictures has 1. The fields
// behind valid are compared only when an index is expected.
struct IndexCase {
  const char* name;
  Bytes segment;
  bool valid;
  uint32_t imageCount = 0;
  bool primaryIsBaseline = false;
  size_t entries = 0;
};

class ParseMpfSegment : public testing::TestWithParam<IndexCase> {};

// Takes a copy, so the caller's segment stays whole; `removed` must not exceed the size, or the
// subtraction wraps.
Bytes cut(Bytes bytes, size_t removed) {
  bytes.resize(bytes.size() - removed);
  return bytes;
}

// `at` counts from the segment's marker and must lie inside it. Byte 6 is the F of the identifier,
// byte 10 belongs to the byte order mark, and byte 12 is the highest byte of a big-endian IFD
// offset.
Bytes withByte(Bytes bytes, size_t at, unsigned char value) {
  bytes[at] = value;
  return bytes;
}

}  // namespace

TEST_P(ParseMpfSegment, ReadsTheIndexOrRejectsIt) {
  const IndexCase& c = GetParam();
  const auto index = parseMpfSegment(c.segment.data(), c.segment.size());
  ASSERT_EQ(index.has_value(), c.valid);
  if (!index) return;
  EXPECT_EQ(index->imageCount, c.imageCount);
  EXPECT_EQ(index->primaryIsBaseline, c.primaryIsBaseline);
  EXPECT_EQ(index->entries.size(), c.entries);
}

// At most three IFD entries are read, and the number of images must come before the entry array.
// In the wrapping case 0x10000001 * 16 is 0x100000010, which 32 bits cut to 16, the very count the
// entry states, so the size check needs wider arithmetic. A shortened entry array is still
// accepted: one byte less costs the third entry, and imageCount stays 3 while entries drops to 1.
// IfdCutShort loses the closing field and the last entry's value, and is rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMpfSegment,
    testing::Values(
        IndexCase{"TwoPictures", MpfSegment{false, standardIfd(2), {}, kTwoPictures}.bytes(), true, 2, false, 1},
        IndexCase{"LittleEndian", MpfSegment{true, standardIfd(3), {}, kThreePictures}.bytes(), true, 3, false, 2},
        IndexCase{"BaselinePrimary",
                  MpfSegment{false, standardIfd(2), {}, {{0x20030000, 60000, 0}, {0x00010001, 9000, 59990}}}.bytes(),
                  true, 2, true, 1},
        IndexCase{"OnePicture", MpfSegment{false, standardIfd(1), {}, {{0x20020002, 60000, 0}}}.bytes(), true, 1, false, 0},
        IndexCase{"CountOfTwoLeavesTheThirdEntryUnread",
                  MpfSegment{false, standardIfd(2), 2, kTwoPictures}.bytes(), false},
        IndexCase{"CountOfTwoWithoutVersion",
                  MpfSegment{false, {standardIfd(2)[1], standardIfd(2)[2]}, 2, kTwoPictures}.bytes(), true, 2, false, 1},
        IndexCase{"CountOfFiveReadsThree",
                  MpfSegment{false, [] { auto ifd = standardIfd(2); ifd.push_back({kUidList, kUndefined, 66, 0}); ifd.push_back({0xB004, kLong, 1, 1}); return ifd; }(), 5, kTwoPictures}.bytes(),
                  true, 2, false, 1},
        IndexCase{"EntriesBeyondTheThirdAreNotRead",
                  MpfSegment{false, {standardIfd(2)[0], {kUidList, kUndefined, 66, 0}, standardIfd(2)[1], standardIfd(2)[2]}, {}, kTwoPictures}.bytes(),
                  false},
        IndexCase{"NumberOfImagesAsShort",
                  MpfSegment{false, {standardIfd(2)[0], {kNumberOfImages, kShort, 1, 2}, standardIfd(2)[2]}, {}, kTwoPictures}.bytes(),
                  false},
        IndexCase{"EntriesBeforeNumberOfImages",
                  MpfSegment{false, {standardIfd(2)[0], standardIfd(2)[2], standardIfd(2)[1]}, {}, kTwoPictures}.bytes(),
                  false},
        IndexCase{"EntryCountThatWrapsAt32Bits",
                  MpfSegment{false, {standardIfd(2)[0], {kNumberOfImages, kLong, 1, 0x10000001}, {kMpEntry, kUndefined, 16, kEntriesHere}}, {}, kTwoPictures}.bytes(),
                  false},
        IndexCase{"NoPictures",
                  MpfSegment{false, {standardIfd(2)[0], {kNumberOfImages, kLong, 1, 0}, standardIfd(2)[2]}, {}, kTwoPictures}.bytes(),
                  false},
        IndexCase{"EntryArrayCutShort", cut(MpfSegment{false, standardIfd(3), {}, kThreePictures}.bytes(), 1), true, 3, false, 1},
        IndexCase{"IfdCutShort", cut(MpfSegment{false, standardIfd(2), {}, {}}.bytes(), 8), false},
        IndexCase{"IfdBehindTheSegment", withByte(MpfSegment{false, standardIfd(2), {}, kTwoPictures}.bytes(), 12, 0x7F), false},
        IndexCase{"WrongIdentifier", withByte(MpfSegment{false, standardIfd(2), {}, kTwoPictures}.bytes(), 6, 'X'), false},
        IndexCase{"WrongByteOrderMark", withByte(MpfSegment{false, standardIfd(2), {}, kTwoPictures}.bytes(), 10, 0x2B), false}),
    [](const auto& test) { return test.param.name; });
