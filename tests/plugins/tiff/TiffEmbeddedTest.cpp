// The raw-data record of the camera that keeps its raw data's length in its maker note, and the
// fallback to the largest embedded JPEG picture when the TIFF size cannot be trusted.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/plugins/tiff/TiffFixtures.h"

using namespace tifftest;

namespace {

// How the maker note of the raw-data camera is damaged.
enum class MakerNoteForm {
  Complete,
  NoMakerNote,
  NotQuor,
  NoSubIfdTag,
  SubIfdBeforeTheNote,
  SubIfdEntriesOverrunTheNote,
  LengthEntryNotLong,
  NoExifIfd,
};

constexpr uint32_t kPreviewLength = 600;
constexpr uint32_t kRawOffset = 0x4000;
constexpr uint32_t kRawLength = 0x3000;

// IFD0 of a "TQVR-B200" with a preview strip, SubIFDs {raw data}, and an Exif IFD with the maker note;
// ifdEnd receives where IFD0, behind the preview and the maker note, ends.
std::vector<uint8_t> rawCameraFile(MakerNoteForm form, uint32_t* ifdEnd = nullptr) {
  TiffBuilder tiff;
  const uint32_t preview = tiff.appendFill(kPreviewLength, 0x21);

  // The maker note: "QUOR", padding, its own IFD at byte 12 with 0xB028 -> a sub-IFD inside the note,
  // whose entry 0x0040 holds the raw data's length.
  std::vector<uint8_t> note = {'Q', 'U', 'O', 'R', 0, 0, 0, 0, 0, 0, 0, 0};
  if (form == MakerNoteForm::NotQuor) note[0] = 'X';
  const uint32_t noteOffset = tiff.size() + (tiff.size() % 2);
  const uint32_t subIfdInNote = 12 + 2 + 12 + 4 + 6;  // behind the note's IFD and some padding
  auto append = [&note](const std::vector<uint8_t>& bytes) { note.insert(note.end(), bytes.begin(), bytes.end()); };
  append(tiff.encode16(1));
  append(tiff.encode16(form == MakerNoteForm::NoSubIfdTag ? 0xB029 : 0xB028));
  append(tiff.encode16(LONG));
  append(tiff.encode32(1));
  append(tiff.encode32(form == MakerNoteForm::SubIfdBeforeTheNote ? noteOffset - 2 : noteOffset + subIfdInNote));
  append(tiff.encode32(0));
  note.resize(subIfdInNote, 0);
  append(tiff.encode16(form == MakerNoteForm::SubIfdEntriesOverrunTheNote ? 3 : 2));
  for (uint16_t tag : {0x0030, 0x0040}) {
    append(tiff.encode16(tag));
    append(tiff.encode16(tag == 0x0040 && form == MakerNoteForm::LengthEntryNotLong ? SHORT : LONG));
    append(tiff.encode32(1));
    append(tiff.encode32(tag == 0x0040 ? kRawLength : 7));
  }
  EXPECT_EQ(tiff.append(note), noteOffset);

  std::vector<TiffEntry> exifEntries = {tiff.shorts(0x9000, {1})};
  if (form != MakerNoteForm::NoMakerNote) exifEntries.push_back(tiff.raw(MAKER_NOTE, UNDEFINED, note.size(), noteOffset));
  const uint32_t exif = tiff.appendIfd(exifEntries);

  auto entries = imageEntries(tiff, preview, kPreviewLength);
  entries.push_back(tiff.ascii(MAKE, "QUOR"));
  entries.push_back(tiff.ascii(MODEL, "TQVR-B200"));
  entries.push_back(tiff.longs(SUB_IFDS, {kRawOffset}));
  if (form != MakerNoteForm::NoExifIfd) entries.push_back(tiff.longs(EXIF_IFD, {exif}));
  tiff.setFirstIfd(tiff.appendIfd(entries));
  if (ifdEnd) *ifdEnd = tiff.size();
  tiff.padTo(kRawOffset);
  tiff.appendFill(kRawLength, 0xFF);  // walked as an IFD it would claim 0xFFFF entries
  return tiff.bytes();
}

struct RawDataCase {
  const char* name;
  MakerNoteForm form;
  uint64_t size;
};

constexpr uint64_t kRawEnd = kRawOffset + kRawLength;
constexpr uint64_t kRawWithPreviewLength = kRawOffset + kPreviewLength;  // the record keeps the IFD's length
constexpr uint64_t kIfdEnd = 0;  // no record: the SubIFD is dropped, and the file ends with IFD0

class TiffRawDataRecord : public TiffRunAnalysis, public testing::WithParamInterface<RawDataCase> {};

// A file whose strip runs far beyond any region, with compression-6 images of the given lengths;
// when a JPEG misses its end marker, its last two bytes are something else.
struct JpegImage {
  uint32_t length;
  bool withEnd = true;
};

struct FallbackFile {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> jpegOffsets;
};

FallbackFile fileWithJpegs(const std::vector<JpegImage>& jpegs, uint32_t stripLength = 1 << 24) {
  TiffBuilder tiff;
  FallbackFile file;
  tiff.appendFill(100, 0x33);
  for (const JpegImage& jpeg : jpegs) file.jpegOffsets.push_back(tiff.append(jpegBlock(jpeg.length, jpeg.withEnd)));
  uint32_t next = 0;
  for (size_t i = jpegs.size(); i-- > 0;) {
    next = tiff.appendIfd({tiff.shorts(COMPRESSION, {6}), tiff.longs(JPEG_OFFSET, {file.jpegOffsets[i]}),
                           tiff.longs(JPEG_LENGTH, {jpegs[i].length})},
                          next);
  }
  tiff.setFirstIfd(tiff.appendIfd(imageEntries(tiff, 8, stripLength), next));
  file.bytes = tiff.bytes();
  return file;
}

struct FallbackCase {
  const char* name;
  std::vector<JpegImage> jpegs;
  int taken;  // index of the picture taken; -1 none
};

class TiffJpegFallback : public TiffRunAnalysis, public testing::WithParamInterface<FallbackCase> {};

}  // namespace

TEST_P(TiffRawDataRecord, SizesTheRawDataWhereTheMakerNoteAllows) {
  uint32_t ifdEnd = 0;
  const RunAnswer answer = analyze(rawCameraFile(GetParam().form, &ifdEnd));
  ASSERT_EQ(answer.result, 1);
  EXPECT_EQ(answer.extension(), "ARW");
  EXPECT_EQ(answer.file.fileSize, GetParam().size == kIfdEnd ? ifdEnd : GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TiffRawDataRecord,
    testing::Values(RawDataCase{"Complete", MakerNoteForm::Complete, kRawEnd},
                    RawDataCase{"NoMakerNote", MakerNoteForm::NoMakerNote, kRawWithPreviewLength},
                    RawDataCase{"NoSubIfdTag", MakerNoteForm::NoSubIfdTag, kRawWithPreviewLength},
                    RawDataCase{"LengthEntryNotLong", MakerNoteForm::LengthEntryNotLong, kRawWithPreviewLength},
                    RawDataCase{"NotQuor", MakerNoteForm::NotQuor, kIfdEnd},
                    RawDataCase{"SubIfdBeforeTheNote", MakerNoteForm::SubIfdBeforeTheNote, kIfdEnd},
                    RawDataCase{"SubIfdEntriesOverrunTheNote", MakerNoteForm::SubIfdEntriesOverrunTheNote, kIfdEnd},
                    RawDataCase{"NoExifIfd", MakerNoteForm::NoExifIfd, kIfdEnd}),
    [](const testing::TestParamInfo<RawDataCase>& param) { return param.param.name; });

TEST_F(TiffRunAnalysis, WithoutTheRawDataRecordTheRawDataIsWalkedAsAnIfd) {
  // The same file under another model walks the SubIFD, which is no IFD, and ends unfinished.
  std::vector<uint8_t> file = rawCameraFile(MakerNoteForm::Complete);
  const std::string model = "TQVR-B200";
  const auto at = std::search(file.begin(), file.end(), model.begin(), model.end());
  ASSERT_NE(at, file.end());
  *(at + 4) = 'X';
  EXPECT_EQ(analyze(file).result, 0);
}

TEST_P(TiffJpegFallback, TakesTheLargestCompleteJpeg) {
  const FallbackFile file = fileWithJpegs(GetParam().jpegs);
  const RunAnswer answer = analyze(file.bytes);
  if (GetParam().taken < 0) {
    EXPECT_EQ(answer.result, 0);
    return;
  }
  ASSERT_EQ(answer.result, 1);
  const uint32_t offset = file.jpegOffsets[GetParam().taken];
  EXPECT_EQ(answer.extension(), "JPG");
  EXPECT_EQ(answer.file.restoreByPlugin, 1u);
  EXPECT_EQ(answer.file.fileSize, GetParam().jpegs[GetParam().taken].length);
  EXPECT_EQ(answer.file.startLBA, kFileLBA + offset / 512);
  EXPECT_EQ(answer.file.startOffset, offset % 512);
  const auto first = card.bytesAt(answer.file.startLBA * 512 + answer.file.startOffset, 2);
  EXPECT_EQ(first, (std::vector<uint8_t>{0xFF, 0xD8}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TiffJpegFallback,
    testing::Values(FallbackCase{"OneJpeg", {{3000}}, 0}, FallbackCase{"LargerOneWins", {{1000}, {3000}, {2000}}, 1},
                    FallbackCase{"LargerWithoutEndMarkerIsPassedOver", {{1000}, {3000, false}}, 0},
                    FallbackCase{"NoneComplete", {{3000, false}}, -1},
                    // Lengths too short for both markers; as unsigned sums they would wrap.
                    FallbackCase{"LengthOne", {{1}}, -1}, FallbackCase{"LengthThree", {{3}}, -1},
                    FallbackCase{"SmallestComplete", {{4}}, 0}, FallbackCase{"NoJpeg", {}, -1}),
    [](const testing::TestParamInfo<FallbackCase>& param) { return param.param.name; });

TEST_F(TiffRunAnalysis, TrustedTiffSizeNeedsNoFallback) {
  const FallbackFile file = fileWithJpegs({{3000}}, 100);
  const RunAnswer answer = analyze(file.bytes);
  ASSERT_EQ(answer.result, 1);
  EXPECT_EQ(answer.extension(), "TIF");
  EXPECT_EQ(answer.file.fileSize, file.bytes.size()) << "the IFDs lie behind the pictures";
  EXPECT_EQ(answer.file.restoreByPlugin, 0u);
}

TEST_F(TiffRunAnalysis, JpegEndingBeyondTheRegionIsNotTaken) {
  FallbackFile file = fileWithJpegs({{3000}});
  // The region ends in the middle of the picture.
  card.lay(kFileLBA, file.bytes);
  const uint64_t endLBA = kFileLBA + (file.jpegOffsets[0] + 1000) / 512;
  EXPECT_EQ(analyzeRun(plugin, kFileLBA, endLBA).result, 0);
  EXPECT_TRUE(card.sectorsReadOutside(TestCard::sectorRange(kFileLBA, endLBA)).empty());
}

TEST_F(TiffRunAnalysis, WalkEndedByAnIfdWithoutImageDataFallsBackToTheJpegsBeforeIt) {
  TiffBuilder tiff;
  const uint32_t jpeg = tiff.append(jpegBlock(2000));
  const uint32_t empty = tiff.appendIfd({tiff.shorts(COMPRESSION, {1})});
  tiff.setFirstIfd(tiff.appendIfd({tiff.shorts(COMPRESSION, {6}), tiff.longs(JPEG_OFFSET, {jpeg}),
                                   tiff.longs(JPEG_LENGTH, {2000})},
                                  empty));
  const RunAnswer answer = analyze(tiff.bytes());
  ASSERT_EQ(answer.result, 1);
  EXPECT_EQ(answer.extension(), "JPG");
  EXPECT_EQ(answer.file.fileSize, 2000u);
}
