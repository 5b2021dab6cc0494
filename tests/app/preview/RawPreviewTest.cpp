// The embedded JPEG of RAW files: which picture is chosen from files our TIFF writer makes as
// cameras do (checked with tiffdump and exiftool), and what forged files get: no picture, quickly,
// with every file closed.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/preview/RAWImageHelper.h"
#include "app/preview/RawPreviewFinder.h"
#include "tests/app/preview/TiffWriter.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace {

using Field = TiffWriter::Field;
using testsupport::runOrFail;
using testsupport::shellQuote;

enum : uint16_t {
  kWidth = 256,
  kLength = 257,
  kCompression = 259,
  kMake = 271,
  kModel = 272,
  kStripOffsets = 273,
  kStripByteCounts = 279,
  kSubIfds = 330,
  kJpegOffset = 513,
  kJpegLength = 514,
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Equal bytes, told without printing them.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size() << " other bytes were expected";
}

int OpenFiles() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder)) ++count;
    closedir(folder);
  }
  return count;
}

class RawPreview : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::toolAvailable("convert") || !testsupport::toolAvailable("tiffdump") ||
        !testsupport::toolAvailable("exiftool"))
      GTEST_SKIP() << "skipped: convert, tiffdump or exiftool is not installed";
  }

  // A JPEG of that size, padded with zeros to length bytes (0: as it is).
  std::string Jpeg(int width, int height, size_t length = 0) {
    const std::string path = files.file("picture.jpg");
    runOrFail("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " gradient:red-blue " +
              shellQuote(path));
    std::string bytes = ReadFile(path);
    EXPECT_LE(bytes.size(), length == 0 ? bytes.size() : length);
    if (length > bytes.size()) bytes.resize(length, '\0');
    return bytes;
  }

  // An IFD of a JPEG image by JPEGInterchangeFormat, or by strips.
  static std::vector<Field> JpegIfd(uint32_t offset, uint32_t length, bool strips = false) {
    return {TiffWriter::Short(kCompression, 6), TiffWriter::Long(strips ? kStripOffsets : kJpegOffset, offset),
            TiffWriter::Long(strips ? kStripByteCounts : kJpegLength, length)};
  }

  // A camera's layout: IFD0 (with the field) pointing to a SubIFD of the large JPEG, and IFD1 of
  // the thumbnail after it.
  std::string WithThumbnailAndSubIfd(const Field& field, const std::string& thumbnail, const std::string& large,
                                     const std::string& name) {
    TiffWriter tiff;
    const uint32_t thumbnailAt = tiff.Data(thumbnail);
    const uint32_t largeAt = tiff.Data(large);
    const uint32_t sub = tiff.Ifd(JpegIfd(largeAt, uint32_t(large.size())));
    const uint32_t ifd1 = tiff.Ifd(JpegIfd(thumbnailAt, uint32_t(thumbnail.size())));
    tiff.SetFirstIfd(tiff.Ifd({field, TiffWriter::Longs(kSubIfds, {sub})}, ifd1));
    return Save(tiff, name);
  }

  std::string Save(const TiffWriter& tiff, const std::string& name) {
    const std::string path = files.file(name);
    tiff.Save(path);
    return path;
  }

  std::string TiffDump(const std::string& path) { return runOrFail("tiffdump " + shellQuote(path) + " 2>&1"); }
  std::string ExifImage(const std::string& path, const std::string& tag) {
    return runOrFail("exiftool -b -" + tag + " " + shellQuote(path));
  }

  // What the finder chose: the bytes it points at.
  static std::string Chosen(const std::string& path) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    RawPreviewFinder finder;
    uint32_t length = 0;
    if (!file || !finder.FindLargestJpeg(file.get(), &length)) return {};
    return ReadFile(path).substr(size_t(finder.jpegOffset), length);
  }

  static ui::Size Decoded(const std::string& path) { return LoadRawPreviewBitmap(path).size; }

  testsupport::TempDir files;
};

TEST_F(RawPreview, AnUncompressedPictureAloneGivesNone) {
  TiffWriter tiff;
  const uint32_t strip = tiff.Data(std::string(8 * 8 * 3, '\x7F'));
  tiff.SetFirstIfd(tiff.Ifd({TiffWriter::Long(kWidth, 8), TiffWriter::Long(kLength, 8), TiffWriter::Short(kCompression, 1),
                             TiffWriter::Long(kStripOffsets, strip), TiffWriter::Long(kStripByteCounts, 192)}));
  const std::string path = Save(tiff, "plain.tif");
  EXPECT_NE(TiffDump(path).find("Compression (259) SHORT (3) 1<1>"), std::string::npos);
  EXPECT_EQ(Decoded(path), (ui::Size{0, 0}));

  // And a TIFF as ImageMagick writes it.
  const std::string magick = files.file("magick.tif");
  runOrFail("convert -size 64x48 gradient:red-blue -compress none " + shellQuote(magick));
  EXPECT_TRUE(LoadRawPreviewBitmap(magick).picture.IsNull());
}

TEST_F(RawPreview, TheLargerJpegInASubIfdWinsOverTheThumbnailOfIfd1) {
  const std::string thumbnail = Jpeg(160, 120, 10000);
  const std::string preview = Jpeg(1600, 1200, 1500000);
  const std::string path = WithThumbnailAndSubIfd(TiffWriter::Ascii(kMake, "NIKON CORPORATION"), thumbnail, preview, "DSC_0001.NEF");

  const std::string dump = TiffDump(path);
  EXPECT_NE(dump.find("Directory 1:"), std::string::npos) << dump;
  EXPECT_NE(dump.find("SubIFD (330)"), std::string::npos) << dump;
  EXPECT_TRUE(SameBytes(ExifImage(path, "ThumbnailImage"), thumbnail));
  EXPECT_TRUE(SameBytes(ExifImage(path, "JpgFromRaw"), preview));
  EXPECT_TRUE(SameBytes(Chosen(path), preview));
  EXPECT_EQ(Decoded(path), (ui::Size{1600, 1200}));
}

// A Canon file's raw data is a compression-6 image too, the largest of the file.
TEST_F(RawPreview, InACanonFileTheLargestImageIsTheRawDataNotThePreview) {
  const std::string preview = Jpeg(1024, 768, 1500000);
  const auto make = [&](const std::string& maker, const std::string& name) {
    TiffWriter tiff;
    tiff.MarkCr2();
    const uint32_t previewAt = tiff.Data(preview);
    const uint32_t rawAt = tiff.Data(std::string(20000000, '\0'));
    const uint32_t raw = tiff.Ifd(JpegIfd(rawAt, 20000000, true));
    std::vector<Field> ifd0 = JpegIfd(previewAt, 1500000, true);
    ifd0.insert(ifd0.begin(), TiffWriter::Ascii(kMake, maker));
    tiff.SetFirstIfd(tiff.Ifd(ifd0, raw));
    return Save(tiff, name);
  };
  const std::string canon = make("Canon", "IMG_0001.CR2");
  EXPECT_TRUE(SameBytes(ExifImage(canon, "PreviewImage"), preview));
  EXPECT_TRUE(SameBytes(Chosen(canon), preview));
  EXPECT_EQ(Decoded(canon), (ui::Size{1024, 768}));

  // Any other maker: the largest image is taken, and that one is no picture.
  const std::string other = make("OTHER", "other.tif");
  EXPECT_EQ(Chosen(other).size(), 20000000u);
  EXPECT_TRUE(LoadRawPreviewBitmap(other).picture.IsNull());
}

TEST_F(RawPreview, TheSubIfdsOfTheTqvrB200AreNotFollowed) {
  const std::string thumbnail = Jpeg(160, 120, 10000);
  const std::string large = Jpeg(800, 600, 1500000);
  const std::string path = WithThumbnailAndSubIfd(TiffWriter::Ascii(kModel, "TQVR-B200"), thumbnail, large, "tqvr.tif");
  EXPECT_TRUE(SameBytes(Chosen(path), thumbnail));
  EXPECT_EQ(Decoded(path), (ui::Size{160, 120}));
}

TEST_F(RawPreview, AJpegThatReadsZeroWideGivesNone) {
  std::string jpeg = Jpeg(320, 240);
  const size_t sof = jpeg.find("\xFF\xC0", 2);
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 7] = jpeg[sof + 8] = '\0';  // the width of the frame
  TiffWriter tiff;
  const uint32_t at = tiff.Data(jpeg);
  tiff.SetFirstIfd(tiff.Ifd(JpegIfd(at, uint32_t(jpeg.size()))));
  const std::string path = Save(tiff, "zero.tif");
  EXPECT_TRUE(SameBytes(Chosen(path), jpeg));
  EXPECT_TRUE(LoadRawPreviewBitmap(path).picture.IsNull());
}

TEST_F(RawPreview, AValueBeyondTheEndIsPassedOverAndTheWalkGoesOn) {
  const std::string preview = Jpeg(640, 480, 300000);
  TiffWriter tiff;
  const uint32_t at = tiff.Data(preview);
  std::vector<Field> ifd0 = JpegIfd(at, 300000);
  ifd0.insert(ifd0.begin(), TiffWriter::Claim(kMake, 2, 40, 0x7FFFFFF0));
  ifd0.push_back(TiffWriter::Claim(kSubIfds, 4, 3, 0x7FFFFFF0));
  tiff.SetFirstIfd(tiff.Ifd(ifd0));
  const std::string path = Save(tiff, "DSC00001.ARW");
  // exiftool gives up the IFD at the broken value; the walk takes the tags after it.
  EXPECT_NE(runOrFail("exiftool -warning " + shellQuote(path)).find("Error reading value for IFD0 entry 0"), std::string::npos);
  EXPECT_TRUE(SameBytes(Chosen(path), preview));
  EXPECT_EQ(Decoded(path), (ui::Size{640, 480}));

  // The same file without the broken values, as exiftool reads a Sony file's preview.
  TiffWriter sound;
  const uint32_t soundAt = sound.Data(preview);
  sound.SetFirstIfd(sound.Ifd(JpegIfd(soundAt, 300000)));
  EXPECT_TRUE(SameBytes(ExifImage(Save(sound, "DSC00002.ARW"), "PreviewImage"), preview));
}

TEST_F(RawPreview, BigEndianFilesAreReadInTheirOrder) {
  const std::string preview = Jpeg(320, 200, 50000);
  TiffWriter tiff(true);
  const uint32_t at = tiff.Data(preview);
  tiff.SetFirstIfd(tiff.Ifd(JpegIfd(at, 50000)));
  const std::string path = Save(tiff, "big.tif");
  EXPECT_NE(TiffDump(path).find("<big-endian>"), std::string::npos);
  EXPECT_EQ(Decoded(path), (ui::Size{320, 200}));
}

// Forged files end their walk: IFDs that point back, lists that never end, lengths beyond the file.
TEST_F(RawPreview, ForgedFilesGiveTheirBestPictureOrNoneQuicklyAndCloseTheirFiles) {
  const std::string jpeg = Jpeg(200, 100, 20000);
  const int openBefore = OpenFiles();
  const auto started = std::chrono::steady_clock::now();

  {  // an IFD that is its own next, and a SubIFD that points back to its parent
    TiffWriter tiff;
    const uint32_t at = tiff.Data(jpeg);
    std::vector<Field> fields = JpegIfd(at, 20000);
    fields.push_back(TiffWriter::Longs(kSubIfds, {0}));
    const uint32_t ifd = tiff.Ifd(fields);
    tiff.SetNextIfd(ifd, ifd);
    tiff.SetFirstIfd(ifd);
    const std::string path = Save(tiff, "loop.tif");
    EXPECT_EQ(Decoded(path), (ui::Size{200, 100}));
  }
  {  // a SubIFD list of 100,000 IFDs that are all the same, each pointing to the next byte
    TiffWriter tiff;
    const uint32_t at = tiff.Data(jpeg);
    std::vector<uint32_t> subs;
    const uint32_t first = tiff.Size() + 2;
    for (uint32_t i = 0; i < 100000; ++i) subs.push_back(first + 2 * (i % 512));
    const uint32_t ifd = tiff.Ifd({TiffWriter::Longs(kSubIfds, subs), JpegIfd(at, 20000)[0], JpegIfd(at, 20000)[1],
                                   JpegIfd(at, 20000)[2]});
    tiff.SetFirstIfd(ifd);
    const std::string path = Save(tiff, "many.tif");
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    RawPreviewFinder finder;
    uint32_t length = 0;
    finder.FindLargestJpeg(file.get(), &length);
    EXPECT_LE(finder.Records().size(), RawPreviewFinder::kMaxIfds);
  }
  {  // the largest picture claims to run past the end of the file: the next one is shown
    TiffWriter tiff;
    const uint32_t at = tiff.Data(jpeg);
    const uint32_t lying = tiff.Ifd(JpegIfd(at, 0x7FFFFFFF));
    tiff.SetFirstIfd(tiff.Ifd(JpegIfd(at, 20000), lying));
    EXPECT_EQ(Decoded(Save(tiff, "past.tif")), (ui::Size{200, 100}));
  }
  {  // an IFD of 65,535 entries that the file does not hold, and a first IFD beyond its end
    TiffWriter tiff;
    tiff.Data(std::string("\xFF\xFF", 2));
    tiff.SetFirstIfd(16);
    EXPECT_TRUE(LoadRawPreviewBitmap(Save(tiff, "count.tif")).picture.IsNull());
    tiff.SetFirstIfd(0xFFFFFFFF);
    EXPECT_TRUE(LoadRawPreviewBitmap(Save(tiff, "far.tif")).picture.IsNull());
  }
  for (const std::string& bytes : {std::string(), std::string("II*"), std::string("MM\0*", 4), std::string("XX*\0\x08\0\0\0", 8)}) {
    const std::string path = files.file("short.tif");
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_TRUE(LoadRawPreviewBitmap(path).picture.IsNull());
  }
  EXPECT_TRUE(LoadRawPreviewBitmap(files.file("missing.tif")).picture.IsNull());

  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(OpenFiles(), openBefore);
}

}  // namespace
