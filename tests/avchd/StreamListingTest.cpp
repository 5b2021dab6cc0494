/*
 * Scans card images for deleted AVCHD streams, lists what was found and restores it, comparing the
 * results with the source recordings. StreamListing shares one FAT32 card among its tests, with
 * three deleted recordings, the first of them fragmented; it is scanned and archived once.
 * OneStream gives each test its own raw image, so those tests may add read faults, zero sectors or
 * set limits. The order is the same throughout: open the card, scan it, build the list, then
 * restore chains by their first sector. Decoding goes through the ffmpeg tools, and tests are
 * skipped where these are not installed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "avchd/CSpaceBitmap.h"
#include "avchd/OutputManager.h"
#include "avchd/SalCmdAvc.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"
#include "tests/avchd/AvchdTestCards.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/avchd/TsPackets.h"

using namespace avchdtest;
using testsupport::runCommand;
using testsupport::shellQuote;

namespace {

testsupport::AvchdStreamOptions shortUntimedRecording() {
  testsupport::AvchdStreamOptions o = untimedRecording();
  o.frames = 45;
  return o;
}

testsupport::AvchdStreamOptions trimmedRecording() {
  testsupport::AvchdStreamOptions o = secondRecording();
  o.frames = 89;  // the last group holds 14 of 15 pictures
  return o;
}

// Error output is merged into the captured text and only errors are logged, so an empty result
// means the whole file decoded without complaint.
std::string decodeErrors(const std::string& path) {
  return runCommand("ffmpeg -nostdin -v error -i " + shellQuote(path) + " -f null - 2>&1").output;
}

std::string streamCodecs(const std::string& path) {
  // Blank lines are dropped and the names sorted without repeats, so the result does not depend on
  // stream order.
  return runCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + shellQuote(path) + " | grep . | sort -u")
      .output;
}

// Every picture of the salvaged stream is the source's picture at the same place.
void expectPicturePrefix(const std::string& salvaged, const std::string& source, size_t atLeast) {
  const auto got = pictureDigests(salvaged);
  const auto all = pictureDigests(source);
  EXPECT_GE(got.size(), atLeast);
  // Must be fatal: std::equal below walks over the source's digests for as long as the salvaged
  // ones last and would run past their end.
  ASSERT_LE(got.size(), all.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << salvaged;
}

std::vector<uint8_t> bytesAt(const std::string& path, uint64_t offset, uint64_t length) {
  return testsupport::readBytes(path, offset, length);
}

// Three deleted recordings on a FAT32 card: the first in three pieces (mtools filled two holes
// before the free space after the last file), the second whole, the third short and untimed.
struct SalvagedCard {
  Fat32Card card{48};
  testsupport::TempDir work;
  std::vector<Fat32Card::Run> firstRuns;
  std::string digestBefore;
  std::unique_ptr<OpenCard> open;
  CSalCmdAvc scanner{512};
  std::unique_ptr<CSpaceBitmap> listed;
  ArchiveFileVector records;

  SalvagedCard() {
    // The three kept files fence off holes of 2 and 3 MiB. Without B.DAT between them the holes
    // would merge and the first recording would lie in fewer pieces.
    card.copyZeros("A.DAT", 1 << 20);
    card.copyZeros("HOLE1.DAT", 2 << 20);
    card.copyZeros("B.DAT", 1 << 20);
    card.copyZeros("HOLE2.DAT", 3 << 20);
    card.copyZeros("C.DAT", 1 << 20);
    card.remove("HOLE1.DAT");
    card.remove("HOLE2.DAT");
    // In FAT32 this value means that the next free cluster is unknown, so the search starts at the
    // front of the card and the holes are filled first.
    card.setNextFreeCluster(0xFFFFFFFF);
    card.copyIn(fixtureStream(firstRecording()), "FIRST.MTS");
    card.copyIn(fixtureStream(secondRecording()), "SECOND.MTS");
    card.copyIn(fixtureStream(shortUntimedRecording()), "THIRD.MTS");
    // Has to be read while the file still exists, since deleting it frees its cluster chain.
    firstRuns = card.sectorRuns("FIRST.MTS");
    for (const char* name : {"FIRST.MTS", "SECOND.MTS", "THIRD.MTS"}) card.remove(name);
    // Taken after the last change to the image and before the scanner sees it, so a later
    // difference can only come from scanning, listing or restoring.
    digestBefore = testsupport::fileDigest(card.path());
    open = std::make_unique<OpenCard>(card.path());
    const CSpaceBitmap candidates(card.sectors());
    scanner.scan(&candidates);
    // The folder is given with its closing slash.
    scanner.setArchiveFolder((work.path().string() + "/").c_str());
    listed = std::make_unique<CSpaceBitmap>(card.sectors());
    // EXPECT is used because a fatal assertion cannot be used in a constructor. The callback
    // collects the records in the order they are reported, which the tests rely on.
    EXPECT_TRUE(scanner.buildArchiveList([&](std::shared_ptr<ARCHIVE_FILE_INFO> r) { records.push_back(std::move(r)); },
                                         listed.get(), nullptr));
  }

  std::string archive() const { return work.file("AVCHD0001.BIN"); }
  // An archived record points into the archive: the stream is named by its chain's first sector.
  std::string restore(size_t stream, const std::string& name, uint64_t bytes) {
    const std::string path = work.file(name);
    // Looks the chain up by its position in the scan result, which the tests take to match the
    // position in records. The final 0 leaves the card's bytes as they are; 1 would zero them.
    scanner.restoreChain(chainsOf(scanner.fragments()).at(stream).front(), path.c_str(), bytes, 0);
    return path;
  }
};

// Building the card is slow, so one SalvagedCard serves the whole suite. Tests must not change the
// card, and they write their output under different names because the work folder is shared too.
class StreamListing : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::toolAvailable("ffmpeg") || !testsupport::toolAvailable("mcopy") ||
        !testsupport::toolAvailable("istat")) {
      // Leaves salvaged null, which SetUp turns into a skip for each test.
      return;
    }
    for (const auto& o : {firstRecording(), secondRecording(), shortUntimedRecording()}) fixtureStream(o);
    salvaged = new SalvagedCard;
  }
  static void TearDownTestSuite() {
    delete salvaged;
    salvaged = nullptr;
  }
  void SetUp() override {
    if (salvaged == nullptr) GTEST_SKIP() << "skipped: ffmpeg, mtools or The Sleuth Kit is not installed";
  }

  static SalvagedCard* salvaged;
};

SalvagedCard* StreamListing::salvaged = nullptr;

}  // namespace

TEST_F(StreamListing, EachRecordingIsOneFoundFileInTheOrderOfItsRecordingTime) {
  // Guards the setup: if the allocator had not split the file, the test would pass without showing
  // that fragments are joined.
  ASSERT_EQ(salvaged->firstRuns.size(), 3u) << "the first recording lies in three pieces";
  ASSERT_EQ(salvaged->records.size(), 3u);
  const char* sources[] = {"first", "second", "third"};
  const testsupport::AvchdStreamOptions options[] = {firstRecording(), secondRecording(), shortUntimedRecording()};
  for (size_t i = 0; i < 3; ++i) {
    const ARCHIVE_FILE_INFO& r = *salvaged->records[i];
    SCOPED_TRACE(sources[i]);
    EXPECT_STREQ(r.fileName, ".MTS");
    EXPECT_EQ(r.rescueKind, RESCUE_KIND_AVCHD_STREAM);
    EXPECT_TRUE(r.isReady());
    EXPECT_EQ(r.restoreType, RESTORE_FROM_ARCHIVE_FILE);
    EXPECT_STREQ(r.archiveFileName, "AVCHD0001.BIN");
    EXPECT_EQ(r.fileSize, fileBytes(fixtureStream(options[i])).size()) << "the whole recording comes back";
  }
  // For an archived record this is a byte offset into the archive, so the first stream starts at
  // 0.
  EXPECT_EQ(salvaged->records[0]->startPosition, 0u);
  EXPECT_EQ(testsupport::fileDigest(salvaged->card.path()), salvaged->digestBefore) << "the card was written";
}

TEST_F(StreamListing, RestoredStreamsDecodeAndShowTheSourcePictures) {
  const testsupport::AvchdStreamOptions options[] = {firstRecording(), secondRecording(), shortUntimedRecording()};
  for (size_t i = 0; i < 3; ++i) {
    const ARCHIVE_FILE_INFO& r = *salvaged->records[i];
    const std::string path = salvaged->restore(i, "out" + std::to_string(i) + ".MTS", fileBytes(fixtureStream(options[i])).size());
    EXPECT_EQ(decodeErrors(path), "");
    EXPECT_EQ(streamCodecs(path), "ac3\nh264\n");
    // Asking for at least the full number of frames, on top of the prefix check, means that no
    // picture may be missing.
    expectPicturePrefix(path, fixtureStream(options[i]), static_cast<size_t>(options[i].frames));
    // The archive holds the same bytes as a restore writes.
    EXPECT_EQ(bytesAt(salvaged->archive(), r.startPosition, r.fileSize), fileBytes(path));
  }
  EXPECT_EQ(testsupport::fileDigest(salvaged->card.path()), salvaged->digestBefore);
}

TEST_F(StreamListing, StreamSectorsAreClearedInTheListingBitmap) {
  // Looks at both ends of each of the three pieces, so a piece that was skipped or cut short would
  // show.
  for (const auto& run : salvaged->firstRuns) {
    EXPECT_FALSE(salvaged->listed->IsValid(static_cast<uint32_t>(run.first), 1));
    EXPECT_FALSE(salvaged->listed->test(run.first + run.count - 1));
  }
  // Sector 0 belongs to no stream and must keep its bit, which shows that the bitmap was not
  // simply emptied.
  EXPECT_TRUE(salvaged->listed->test(0));
}

TEST_F(StreamListing, ShorterRequestEndsThePacketEarlyAndTheFullOneWritesAll) {
  const std::string& source = fixtureStream(firstRecording());
  const uint64_t size = fileBytes(source).size();
  // One 192-byte packet less than the whole. The output is filled up to a multiple of 6144 (32
  // packets), so the file regains its full size with a null packet in the last place.
  const std::string shorter = salvaged->restore(0, "short.MTS", size - 192);
  const auto bytes = fileBytes(shorter);
  ASSERT_EQ(bytes.size(), size) << "filled again to a multiple of 6144";
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end() - 192, fileBytes(source).begin()));
  EXPECT_EQ(testsupport::pidOf(bytes.data() + size - 192), testsupport::kPidNull);
  EXPECT_EQ(fileBytes(salvaged->restore(0, "full.MTS", size)), fileBytes(source));
  // A finished restore leaves the progress at 90, not 100.
  EXPECT_EQ(salvaged->scanner.getRestoreProgress(), 90u);
}

TEST_F(StreamListing, UnknownStreamIsRefused) {
  try {
    // No chain starts at sector 12345, and the refusal must come from the lookup, before any
    // copying.
    salvaged->scanner.restoreChain(12345, salvaged->work.file("none.MTS").c_str(), 6144, 0);
    FAIL() << "restored";
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(error.getErrorLineNo(), 257u);
  }
}

namespace {

// One recording on a plain card, scanned and listed by each test for itself.
class OneStream : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::toolAvailable("ffmpeg")) GTEST_SKIP() << "skipped: ffmpeg is not installed";
  }

  void lay(const testsupport::AvchdStreamOptions& options, std::vector<platform::SectorFault> faults = {}) {
    source = &fixtureStream(options);
    size = fileBytes(*source).size();
    // Copies the stream straight into the image at sector kAt, with no file system around it, so
    // it lies in one piece.
    card.put(*source, 0, size, kAt);
    open = std::make_unique<OpenCard>(card.path(), std::move(faults));
  }
  std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> list(CSalCmdAvc& scanner, bool operatorMode = false) {
    // Does scan and listing in one go, so a test that needs a fault or another folder between the
    // two has to make the calls itself.
    const CSpaceBitmap candidates(card.sectors());
    scanner.scan(&candidates);
    scanner.setOperatorMode(operatorMode);
    scanner.setArchiveFolder((work.path().string() + "/").c_str());
    std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> records;
    scanner.buildArchiveList([&](std::shared_ptr<ARCHIVE_FILE_INFO> r) { records.push_back(std::move(r)); }, nullptr, nullptr);
    return records;
  }
  void reopen(std::vector<platform::SectorFault> faults) {
    // The old card is closed first; assigning directly would open the new one while the old was
    // still open. The scanner is handed no card object, so the chains it found stay usable and its
    // next read meets the new faults.
    open.reset();
    open = std::make_unique<OpenCard>(card.path(), std::move(faults));
  }

  static constexpr uint64_t kAt = 2048;
  const std::string* source = nullptr;
  uint64_t size = 0;
  CardImage card{60000};
  testsupport::TempDir work;
  // Declared last so that it is destroyed first, before the image and the work folder.
  std::unique_ptr<OpenCard> open;
};

}  // namespace

TEST_F(OneStream, IncompleteLastGroupOfPicturesIsCutOff) {
  lay(trimmedRecording());
  CSalCmdAvc scanner(512);
  const auto records = list(scanner);
  ASSERT_EQ(records.size(), 1u);
  // 89 pictures are five groups of 15 and a rest of 14. The rest is dropped, so the listed size is
  // smaller than the stream on the card.
  EXPECT_LT(records[0]->fileSize, size);
  const std::string out = work.file("out.MTS");
  scanner.restoreChain(kAt, out.c_str(), records[0]->fileSize, 0);
  EXPECT_EQ(decodeErrors(out), "");
  expectPicturePrefix(out, *source, 75);
  EXPECT_EQ(pictureDigests(out).size(), 75u) << "five whole groups of 15";
}

TEST_F(OneStream, OperatorModeMakesNoArchiveAndZeroesOnlyTheCopiedBytes) {
  lay(firstRecording());
  CSalCmdAvc scanner(512);
  const auto records = list(scanner, true);
  ASSERT_EQ(records.size(), 1u);
  // Without an archive the record points at the card itself, and restoring has to read from there.
  EXPECT_EQ(records[0]->restoreType, RESTORE_FROM_AVCHD);
  EXPECT_FALSE(std::filesystem::exists(work.file("AVCHD0001.BIN")));
  const auto before = fileBytes(card.path());
  const std::string out = work.file("out.MTS");
  // 19200 bytes are 37 sectors and 256 bytes, so the zeroing has to stop in the middle of a sector
  // and keep the rest of it.
  const uint64_t requested = 192 * 100;
  // The chain's first sector still holds the bytes before its first packet: ask for a part only.
  scanner.restoreChain(kAt, out.c_str(), requested, 1);
  const auto after = fileBytes(card.path());
  const uint64_t begin = kAt * 512;
  EXPECT_TRUE(std::all_of(after.begin() + static_cast<long>(begin), after.begin() + static_cast<long>(begin + requested),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(begin + requested), after.end(),
                         before.begin() + static_cast<long>(begin + requested)))
      << "bytes behind the copied ones stay";
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + static_cast<long>(begin), before.begin()));
  const auto written = fileBytes(out);
  // Can be longer than requested because the output is filled up to a multiple of 6144.
  ASSERT_GE(written.size(), requested);
  EXPECT_TRUE(std::equal(written.begin(), written.begin() + static_cast<long>(requested), before.begin() + static_cast<long>(begin)));
}

TEST_F(OneStream, UnreadableSectorArrivesAsZerosAndACardThatGoesEndsTheCopy) {
  lay(firstRecording());
  CSalCmdAvc scanner(512);
  list(scanner, true);
  const uint64_t bad = kAt + 3000;
  // The fault is added only after the scan, so the chain is known in full and the copy alone meets
  // the bad sector.
  reopen({{bad, bad, ERROR_INVALID_DATA}});
  const std::string out = work.file("out.MTS");
  EXPECT_TRUE(scanner.restoreChain(kAt, out.c_str(), size, 0));
  const auto bytes = fileBytes(out);
  ASSERT_EQ(bytes.size(), size);
  const auto original = fileBytes(*source);
  // Sector 3000 of the stream is byte 1536000 of the output. Zeros there and unchanged data behind
  // it show that the loss is one sector and nothing shifts.
  const uint64_t at = (bad - kAt) * 512;
  EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 512),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(bytes.begin() + static_cast<long>(at + 512), bytes.end(), original.begin() + static_cast<long>(at + 512)));
  // The same sector now reports a missing device instead of bad data. That must end the restore
  // with an exception, or the rest of the file would be filled with zeros.
  reopen({{bad, bad, ERROR_NOT_READY}});
  try {
    scanner.restoreChain(kAt, out.c_str(), size, 0);
    FAIL() << "the restore went on without the card";
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), ERROR_NOT_READY);
  }
}

TEST_F(OneStream, ArchiveCopyReadsAroundAnUnreadableSector) {
  lay(firstRecording());
  CSalCmdAvc scanner(512);
  const CSpaceBitmap candidates(card.sectors());
  scanner.scan(&candidates);
  reopen({{kAt + 3000, kAt + 3000, ERROR_INVALID_DATA}});
  scanner.setArchiveFolder((work.path().string() + "/").c_str());
  std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> records;
  // list() would scan the faulty card, so the steps are spelled out here with the fault put in
  // between.
  ASSERT_TRUE(scanner.buildArchiveList([&](auto r) { records.push_back(std::move(r)); }, nullptr, nullptr));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->restoreType, RESTORE_FROM_ARCHIVE_FILE);
  // The size stays whole: an unreadable sector neither shortens the archived stream nor sends the
  // record back to the card.
  EXPECT_EQ(records[0]->fileSize, size);
}

TEST_F(OneStream, StreamsAreArchivedInOrderWhileTheyFitUnderTheLimit) {
  source = &fixtureStream(firstRecording());
  const uint64_t big = fileBytes(fixtureStream(firstRecording())).size();
  const uint64_t small = fileBytes(fixtureStream(shortUntimedRecording())).size();
  // The start sectors leave room between the streams: 15000 sectors, or 7680000 bytes, for the
  // first one.
  card.put(fixtureStream(firstRecording()), 0, big, 1000);
  card.put(fixtureStream(secondRecording()), 0, fileBytes(fixtureStream(secondRecording())).size(), 16000);
  card.put(fixtureStream(shortUntimedRecording()), 0, small, 32000);
  open = std::make_unique<OpenCard>(card.path());
  CSalCmdAvc scanner(512);
  // The limit is exactly the first and third streams together. The second must therefore be passed
  // over, while the third has to fill the archive to its last byte.
  scanner.setArchiveFileInfo(static_cast<unsigned long>(big + small), 1);
  const auto records = list(scanner);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]->restoreType, RESTORE_FROM_ARCHIVE_FILE);
  EXPECT_EQ(records[1]->restoreType, RESTORE_FROM_AVCHD) << "does not fit behind the first";
  EXPECT_EQ(records[2]->restoreType, RESTORE_FROM_ARCHIVE_FILE) << "the smaller one still fits";
  // The third follows directly behind the first, so the stream that was passed over leaves no gap.
  EXPECT_EQ(records[2]->startPosition, big);
  EXPECT_EQ(std::filesystem::file_size(work.file("AVCHD0001.BIN")), big + small);
}

TEST_F(OneStream, SplitStreamComesBackInPartsThatEachDecode) {
  lay(firstRecording());
  CSalCmdAvc scanner(512);
  // 3 MiB is less than the recording, so it has to be listed in at least two parts.
  scanner.setSplitLimit(3 << 20);
  const auto records = list(scanner, true);
  ASSERT_GE(records.size(), 2u);
  const auto before = fileBytes(card.path());
  std::vector<std::string> parts;
  for (size_t i = 0; i < records.size(); ++i) {
    parts.push_back(work.file("part" + std::to_string(i) + ".MTS"));
    // In operator mode startPosition is the sector that restoreChain expects, not an offset into
    // an archive.
    scanner.restoreChain(records[i]->startPosition, parts.back().c_str(), records[i]->fileSize, 0);
    EXPECT_EQ(decodeErrors(parts.back()), "") << i;
  }
  const auto second = fileBytes(parts[1]);
  // The second part must open with PAT and PMT packets, or a player could not find its streams
  // without the first part.
  EXPECT_EQ(testsupport::pidOf(second.data()), testsupport::kPidPat);
  EXPECT_EQ(testsupport::pidOf(second.data() + 192), testsupport::kPidPmt);
  // Zeroing the second part leaves the first part's bytes in the sector they share.
  scanner.restoreChain(records[1]->startPosition, work.file("zeroed.MTS").c_str(), records[1]->fileSize, 1);
  const std::string again = work.file("again.MTS");
  scanner.restoreChain(records[0]->startPosition, again.c_str(), records[0]->fileSize, 0);
  EXPECT_EQ(fileBytes(again), fileBytes(parts[0]));
  // Shows that the zeroing really changed the card; otherwise the comparison above would prove
  // nothing.
  EXPECT_NE(fileBytes(card.path()), before);
}

TEST_F(OneStream, NoStreamMakesNoArchive) {
  // The image is opened with no stream put on it, so the scan finds no chain and no empty archive
  // may be left behind.
  open = std::make_unique<OpenCard>(card.path());
  CSalCmdAvc scanner(512);
  EXPECT_TRUE(list(scanner).empty());
  EXPECT_FALSE(std::filesystem::exists(work.file("AVCHD0001.BIN")));
}

TEST_F(OneStream, ArchiveThatCannotBeCreatedIsReported) {
  lay(firstRecording());
  CSalCmdAvc scanner(512);
  const CSpaceBitmap candidates(card.sectors());
  scanner.scan(&candidates);
  // This folder does not exist, so creating the archive fails. The scan comes first because
  // without a found stream no archive would be attempted.
  scanner.setArchiveFolder((work.path().string() + "/missing/").c_str());
  try {
    scanner.buildArchiveList([](auto) {}, nullptr, nullptr);
    FAIL() << "listed without an archive";
  } catch (const QzIOException& error) {
    // Either code is accepted, since a missing folder can be reported as a missing path or a
    // missing file.
    EXPECT_TRUE(error.getErrorCode() == ERROR_PATH_NOT_FOUND || error.getErrorCode() == ERROR_FILE_NOT_FOUND)
        << error.getErrorCode();
    EXPECT_EQ(error.getErrorLineNo(), 119u);
    EXPECT_STREQ(error.getErrorFileName(), "SalCmdAvc.cpp");
  }
}
