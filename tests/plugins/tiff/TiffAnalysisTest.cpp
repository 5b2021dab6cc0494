// Sizing and naming of TIFF candidates given as runs of sectors, on synthetic files.
#include <gtest/gtest.h>

#include "tests/plugins/tiff/TiffFixtures.h"

using namespace tifftest;

struct SignatureCase {
  std::vector<uint8_t> bytes;
  unsigned long length;
  int accepted;
};

class TiffSignature : public testing::TestWithParam<SignatureCase> {};

TEST_P(TiffSignature, AcceptsBothByteOrdersOfClassicTiffOnly) {
  ZarnTiffRescue plugin;
  std::vector<uint8_t> sector = GetParam().bytes;
  // Zeros fill the buffer behind the signature, so a length of 512 is backed by real memory. In
  // the 3-byte case all four signature bytes are still in the buffer, so only the stated length
  // can cause the refusal.
  sector.resize(512, 0);
  EXPECT_EQ(plugin.checkFileFormat(sector.data(), GetParam().length), GetParam().accepted);
}

// Four bytes are enough and three are not. The 42 must be stored in the byte order that the two
// letters announce, so MM followed by 42, 0 is refused just as a wrong magic is.
INSTANTIATE_TEST_SUITE_P(Table, TiffSignature,
                         testing::Values(SignatureCase{{'I', 'I', 42, 0}, 512, 1}, SignatureCase{{'M', 'M', 0, 42}, 512, 1},
                                         SignatureCase{{'I', 'I', 42, 0}, 4, 1}, SignatureCase{{'I', 'I', 42, 0}, 3, 0},
                                         SignatureCase{{'I', 'I', 43, 0}, 512, 0},   // BigTIFF
                                         SignatureCase{{'M', 'M', 42, 0}, 512, 0},   // byte order mixed up
                                         SignatureCase{{'I', 'I', 'U', 0}, 512, 0},  // a RAW with its own magic
                                         SignatureCase{{0xFF, 0xD8, 0xFF, 0xE1}, 512, 0}));

// The strips end at 1500; the IFD and its values behind them are part of the file too.
TEST_F(TiffRunAnalysis, OneIfdFileReachesToTheEndOfItsIfdBehindTheStrips) {
  // Both byte orders are held against the size of one default file: the order changes how numbers
  // are stored, not how many bytes they take.
  for (bool bigEndian : {false, true}) {
    const RunAnswer answer = analyze(stripFile({}, true, bigEndian).bytes());
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.file.fileSize, stripFile().size());
    EXPECT_EQ(answer.extension(), "TIF");
    EXPECT_EQ(answer.file.startLBA, kFileLBA);
    EXPECT_EQ(answer.file.startOffset, 0u);
    EXPECT_EQ(answer.file.restoreByPlugin, 0u);
    EXPECT_EQ(answer.file.endLBA, kFileLBA + sectorsFor(stripFile().size()) - 1) << "the region stays as given";
  }
}

// In a run, an IFD without the Compression tag gives no file. The same layout along a cluster
// chain is accepted and sized by the end of its IFD, as TiffChainAnalysis checks.
TEST_F(TiffRunAnalysis, IfdWithoutCompressionLeavesTheWalkUnfinished) {
  EXPECT_EQ(analyze(stripFile({}, false).bytes()).result, 0);
}

// makeAndModel needs two elements, make first, because the test indexes both without checking the
// size.
struct ExtensionCase {
  const char* name;
  std::vector<std::string> makeAndModel;  // empty strings are left out
  std::vector<uint8_t> standardId;        // empty: no StandardID
  const char* extension;
};

// TiffRunAnalysis already is a gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class TiffExtension : public TiffRunAnalysis, public testing::WithParamInterface<ExtensionCase> {};

TEST_P(TiffExtension, NamesTheFileByTheCamera) {
  // Only encodes the entries; the file under test comes from stripFile.
  TiffBuilder probe;
  std::vector<TiffEntry> more;
  const ExtensionCase& c = GetParam();
  if (!c.makeAndModel[0].empty()) more.push_back(probe.ascii(MAKE, c.makeAndModel[0]));
  if (!c.makeAndModel[1].empty()) more.push_back(probe.ascii(MODEL, c.makeAndModel[1]));
  // Four zero bytes still make an entry, which keeps a StandardID of zero apart from a missing
  // one.
  if (!c.standardId.empty()) more.push_back(probe.bytes(STANDARD_ID, BYTE, c.standardId));
  const RunAnswer answer = analyze(stripFile(more).bytes());
  ASSERT_EQ(answer.result, 1);
  EXPECT_EQ(answer.extension(), c.extension);
  EXPECT_EQ(answer.file.fileSize, stripFile(more).size());
}

// Nikon needs the full make and a StandardID that is not zero. Canon and QUOR match on the start
// of the make, in exact case, so "QUORX" counts and "QUO" does not. For QUOR the model then
// decides: "TQV-P4" gives SR2, while "TQV-P4X" is no match and falls back to ARW, as a missing
// model does.
INSTANTIATE_TEST_SUITE_P(
    Table, TiffExtension,
    testing::Values(ExtensionCase{"NikonWithStandardId", {"NIKON CORPORATION", "NIKON D70"}, {1, 0, 0, 0}, "NEF"},
                    ExtensionCase{"NikonWithoutStandardId", {"NIKON CORPORATION", "NIKON D70"}, {}, "TIF"},
                    ExtensionCase{"NikonWithZeroStandardId", {"NIKON CORPORATION", ""}, {0, 0, 0, 0}, "TIF"},
                    ExtensionCase{"NikonMakeNotExact", {"NIKON", ""}, {1, 0, 0, 0}, "TIF"},
                    ExtensionCase{"CanonWithMoreText", {"Canon Inc.", "EOS"}, {}, "CR2"},
                    ExtensionCase{"CanonLowerCase", {"canon", ""}, {}, "TIF"},
                    ExtensionCase{"QuorFiveLettersP4", {"QUORX", "TQV-P4"}, {}, "SR2"},
                    ExtensionCase{"QuorK512", {"QUOR", "TQV-K512"}, {}, "SRF"},
                    ExtensionCase{"QuorM7", {"QUOR Corp", "TQV-M7"}, {}, "SRF"},
                    ExtensionCase{"QuorB200WithoutSubIfds", {"QUOR", "TQVR-B200"}, {}, "ARW"},
                    ExtensionCase{"QuorOtherModel", {"QUOR", "TQV-P4X"}, {}, "ARW"},
                    ExtensionCase{"QuorWithoutModel", {"QUOR", ""}, {}, "ARW"},
                    ExtensionCase{"ShortQuor", {"QUO", "TQV-P4"}, {}, "TIF"},
                    ExtensionCase{"OtherMaker", {"Leaf", "Credo 40"}, {}, "TIF"}),
    [](const testing::TestParamInfo<ExtensionCase>& param) { return param.param.name; });

TEST_F(TiffRunAnalysis, AsciiMakeOfCountZeroIsEmpty) {
  TiffBuilder probe;
  // The value field holds "QUOR", but a count of 0 leaves no characters.
  const RunAnswer answer = analyze(stripFile({TiffEntry{MAKE, ASCII, 0, {'Q', 'U', 'O', 'R'}, std::nullopt},
                                              probe.ascii(MODEL, "TQV-P4")})
                                       .bytes());
  // Reading the four letters in spite of the count would give SR2, the answer for this make and
  // model in the table above.
  ASSERT_EQ(answer.result, 1);
  EXPECT_EQ(answer.extension(), "TIF");
}

// The first IFD alone would give CR2; the second is walked later and its NEF replaces that.
TEST_F(TiffRunAnalysis, EveryIfdMayRenameTheFileInWalkOrder) {
  TiffBuilder tiff;
  const uint32_t data = tiff.appendFill(100, 0x22);
  auto first = imageEntries(tiff, data, 100);
  first.push_back(tiff.ascii(MAKE, "Canon"));
  auto second = imageEntries(tiff, data, 50);
  second.push_back(tiff.ascii(MAKE, "NIKON CORPORATION"));
  second.push_back(tiff.bytes(STANDARD_ID, BYTE, {1, 0, 0, 0}));
  // The second IFD is laid first, because the first one needs its offset as the next pointer.
  const uint32_t ifd1 = tiff.appendIfd(second);
  tiff.setFirstIfd(tiff.appendIfd(first, ifd1));
  const RunAnswer answer = analyze(tiff.bytes());
  ASSERT_EQ(answer.result, 1);
  EXPECT_EQ(answer.extension(), "NEF");

  // An IFD without a maker leaves the name as it was.
  TiffBuilder plain;
  // The fill lands at offset 8, right behind the header, which is the data offset used below.
  plain.appendFill(100, 0x22);
  auto named = imageEntries(plain, 8, 100);
  named.push_back(plain.ascii(MAKE, "Canon"));
  const uint32_t unnamed = plain.appendIfd(imageEntries(plain, 8, 60));
  plain.setFirstIfd(plain.appendIfd(named, unnamed));
  EXPECT_EQ(analyze(plain.bytes()).extension(), "CR2");
}

// The IFD gives a strip length but no strip offset, so the size rests on an offset chosen by the
// model: for TQV-M7, 787392 + 4000 = 791392 bytes.
TEST_F(TiffRunAnalysis, ModelWithoutImageDataOffsetGetsTheModelsOffset) {
  struct Case {
    const char* model;
    uint32_t offset;
  };
  for (const Case c : {Case{"TQV-M7", 787392}, Case{"TQV-K512", 862144}}) {
    TiffBuilder tiff;
    // Compression has to be there, since a run without it ends with result 0.
    const uint32_t ifd = tiff.appendIfd({tiff.shorts(COMPRESSION, {1}), tiff.longs(STRIP_BYTE_COUNTS, {4000}),
                                         tiff.ascii(MAKE, "QUOR"), tiff.ascii(MODEL, c.model)});
    tiff.setFirstIfd(ifd);
    // The built file is tiny, so the region is widened to hold the expected end; 791392 bytes take
    // 1546 sectors of 512.
    const RunAnswer answer = analyze(tiff.bytes(), sectorsFor(c.offset + 4000));
    ASSERT_EQ(answer.result, 1) << c.model;
    EXPECT_EQ(answer.file.fileSize, c.offset + 4000u) << c.model;
    EXPECT_EQ(answer.extension(), "SRF");
  }
}
