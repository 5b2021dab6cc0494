// Whole rescues of camera cards through the controller, driven as the wizard drives it, on FAT16,
// FAT32, exFAT and wiped cards that tell the same story: every check below runs on every card.
// What a card still holds comes back byte for byte (under its name where the file system still
// names it), nothing twice, nothing less than The Sleuth Kit or PhotoRec recover, the card is never
// written to (in operator mode only the saved files' bytes are zeroed), and the saved movies rebuild
// into an AVCHD tree that libbluray reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "tests/endtoend/ControllerHarness.h"
#include "tests/endtoend/FixtureCards.h"
#include "tests/endtoend/ReferenceTools.h"
#include "tests/fatrescue/exfat/ExFATCardWriter.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/RecordText.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

namespace endtoend {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The shared rescue of each card has a letter of its own; a test's own card has the last one.
char sharedLetter(CardKind kind) { return static_cast<char>('K' + static_cast<int>(kind)); }
constexpr char kOwnLetter = 'V';

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool hasFileSystem(CardKind kind) { return kind != CardKind::WIPED; }

bool isStream(const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".MTS"; }

// An 8.3 name of FAT, which has no long name beside it.
bool isShortName(const std::string& name) {
  return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c == ' ' || islower(c); });
}

// A deleted FAT entry has lost its first character; its long name, where it has one, is whole.
bool isRecoveredName(const std::string& shown, const std::string& original, CardKind kind) {
  if (shown == original) return true;
  return kind != CardKind::EXFAT && isShortName(original) && shown.size() == original.size() &&
         shown.substr(1) == original.substr(1);
}

// Found by its content alone: what the file system no longer knows, in one run of clusters.
bool expectedByContent(CardKind kind, const Original& original) {
  if (!isCarvable(original.name)) return false;
  if (original.fate == Fate::FormattedOver) return true;
  return !hasFileSystem(kind) && (original.fate == Fate::Live || original.fate == Fate::Deleted);
}

// On exFAT a deleted file whose first clusters an earlier deleted file had held loses them to that
// file's entry set, which claims them first; the JPEG plug-in then confirms that set as a picture cut
// at its last cluster, so the carving skips those clusters too. The Sleuth Kit follows the FAT chain
// the deleted file left and gets it back whole.
bool isKnownGap(CardKind kind, const Original& original) {
  return kind == CardKind::EXFAT && original.fate == Fate::DeletedInPieces;
}

std::string copyOfCard(const FixtureCard& card, const testsupport::TempDir& work) {
  const std::string image = work.file("card.img");
  testsupport::runOrFail("cp --sparse=always " + testsupport::shellQuote(card.image) + " " +
                         testsupport::shellQuote(image));
  return image;
}

// How a copy of a card is rescued: in operator mode or not, with sectors that cannot be read; and
// whether a save may be refused (in operator mode, for bytes an earlier save zeroed).
struct RescueOptions {
  int operatorMode = 0;
  std::vector<platform::SectorFault> faults;
  bool savesMayBeRefused = false;
  int readOnce = 1;
};

// A copy of the card rescued and every record saved, once per test program and card.
struct RescuedCard {
  testsupport::TempDir work;
  std::string image;
  std::string digestBefore;
  std::unique_ptr<testsupport::ScopedDrive> drive;
  std::unique_ptr<ControllerHarness> harness;
  std::string savedFolder;
  std::vector<SavedFile> saved;
  std::map<std::string, std::vector<const SavedFile*>> byDigest;
  bool rescued = false;

  RescuedCard(const FixtureCard& card, char letter, const RescueOptions& options,
              const std::function<bool(const SavedFile&)>& keep) {
    image = copyOfCard(card, work);
    digestBefore = testsupport::fileDigest(image);
    drive = std::make_unique<testsupport::ScopedDrive>(letter, image, options.faults);
    harness = std::make_unique<ControllerHarness>();
    harness->controller().setOperatorMode(options.operatorMode);
    harness->controller().setReadOnce(options.readOnce);
    savedFolder = work.file("saved");
    fs::create_directories(savedFolder);
    rescued = harness->rescue(letter, true);
    if (!rescued) return;
    for (unsigned index = 0; index < harness->records().size(); ++index) {
      SavedFile file{index, harness->records()[index]};
      if (!keep(file)) continue;
      saved.push_back(harness->save(index, savedFolder, options.savesMayBeRefused));
    }
    for (const SavedFile& file : saved)
      if (!file.path.empty()) byDigest[testsupport::fileDigest(file.path)].push_back(&file);
  }

  // The digest of each saved file, in record order; empty for a record not saved.
  std::vector<std::string> savedDigests() const {
    std::vector<std::string> digests;
    for (const SavedFile& file : saved) digests.push_back(file.path.empty() ? "" : testsupport::fileDigest(file.path));
    return digests;
  }

  const SavedFile* savedWithBytesOf(const Original& original) const {
    const auto found = byDigest.find(testsupport::fileDigest(original.path));
    return found == byDigest.end() ? nullptr : found->second.front();
  }
};

class EndToEnd : public testing::TestWithParam<CardKind> {
 protected:
  void SetUp() override {
    for (const char* tool : {"sha256sum", "cp"}) REQUIRE_TOOL(tool);
    if (!card().missing.empty()) GTEST_SKIP() << "skipped: " << card().missing;
    if (!card().withCorpus) std::cout << "the shared corpus is absent: its camera files are left out\n";
  }

  CardKind kind() const { return GetParam(); }
  const FixtureCard& card() const { return fixtureCard(kind()); }

  // Every record of the card saved, outside operator mode.
  const RescuedCard& rescued() const {
    static std::map<CardKind, std::unique_ptr<RescuedCard>> cards;
    auto& slot = cards[kind()];
    if (!slot)
      slot = std::make_unique<RescuedCard>(card(), sharedLetter(kind()), RescueOptions{},
                                           [](const SavedFile&) { return true; });
    return *slot;
  }

  std::vector<const Original*> originalsOf(const std::function<bool(const Original&)>& wanted) const {
    std::vector<const Original*> chosen;
    for (const Original& original : card().originals)
      if (wanted(original)) chosen.push_back(&original);
    return chosen;
  }
};

TEST_P(EndToEnd, EveryLiveFileIsListedOnceUnderItsNameAndSavedAsItIs) {
  if (!hasFileSystem(kind())) GTEST_SKIP() << "skipped: the card has no file system to name its files";
  const RescuedCard& run = rescued();
  ASSERT_TRUE(run.rescued);
  for (const Original* original :
       originalsOf([](const Original& o) { return o.fate == Fate::Live || o.fate == Fate::LiveInPieces; })) {
    std::vector<const SavedFile*> named;
    for (const SavedFile& file : run.saved)
      if (shownName(*file.record) == original->name) named.push_back(&file);
    ASSERT_EQ(named.size(), 1u) << original->name;
    EXPECT_EQ(readFile(named[0]->path), readFile(original->path)) << original->name;
  }
}

// A deleted stream's entry is an uncertain find: the AVCHD salvage's record of the same bytes takes
// its place, without a name.
TEST_P(EndToEnd, EveryDeletedFileWithItsClustersIntactComesBackUnderItsRecoveredName) {
  if (!hasFileSystem(kind())) GTEST_SKIP() << "skipped: the card has no file system to name its files";
  const RescuedCard& run = rescued();
  ASSERT_TRUE(run.rescued);
  for (const Original* original : originalsOf([](const Original& o) { return o.fate == Fate::Deleted; })) {
    if (isStream(original->name)) {
      EXPECT_NE(run.savedWithBytesOf(*original), nullptr) << original->name << " did not come back";
      continue;
    }
    const SavedFile* same = run.savedWithBytesOf(*original);
    ASSERT_NE(same, nullptr) << original->name << " did not come back";
    bool named = false;
    for (const auto* file : run.byDigest.at(testsupport::fileDigest(original->path)))
      named = named || isRecoveredName(shownName(*file->record), original->name, kind());
    EXPECT_TRUE(named) << original->name << " came back as " << shownName(*same->record);
  }
}

TEST_P(EndToEnd, CarvingFindsWhatTheFileSystemNoLongerKnows) {
  const RescuedCard& run = rescued();
  ASSERT_TRUE(run.rescued);
  for (const Original* original : originalsOf([&](const Original& o) { return expectedByContent(kind(), o); }))
    EXPECT_NE(run.savedWithBytesOf(*original), nullptr) << original->name << " was not found by its content";
}

TEST_P(EndToEnd, NothingIsListedTwice) {
  const RescuedCard& run = rescued();
  ASSERT_TRUE(run.rescued);
  for (const auto& [digest, files] : run.byDigest) {
    if (files.size() < 2) continue;
    std::string names;
    for (const SavedFile* file : files)
      names += " [" + std::to_string(file->index) + " " + shownName(*file->record) + " kind " +
               std::to_string(file->record->rescueKind.load()) + "]";
    ADD_FAILURE() << files.size() << " records with the same " << files.front()->record->fileSize << " bytes:" << names;
  }
}

TEST_P(EndToEnd, EveryOriginalTheReferenceToolsRecoverComesBackToo) {
  for (const char* tool : {"tsk_recover", "photorec"}) REQUIRE_TOOL(tool);
  const RescuedCard& run = rescued();
  ASSERT_TRUE(run.rescued);
  const std::map<std::string, Recovered> tools{{"tsk_recover", recoveredBySleuthKit(card().image)},
                                               {"photorec", recoveredByPhotoRec(card().image)}};
  for (const Original& original : card().originals) {
    const std::string digest = testsupport::fileDigest(original.path);
    std::string report;
    for (const auto& [tool, recovered] : tools)
      if (recovered.count(digest)) report += " " + tool;
    const bool ours = run.byDigest.count(digest) != 0;
    std::cout << cardName(kind()) << " " << original.name << ": recovered by" << (report.empty() ? " neither" : report)
              << (ours ? ", and by us" : ", not by us") << "\n";
    if (!report.empty() && !isKnownGap(kind(), original)) {
      EXPECT_TRUE(ours) << original.name << " is recovered by" << report << " but not by us";
    }
  }
}

TEST_P(EndToEnd, TheCardIsNotWrittenByTheRescueOrTheSaves) {
  const RescuedCard& run = rescued();
  ASSERT_TRUE(run.rescued);
  EXPECT_FALSE(run.saved.empty());
  EXPECT_EQ(testsupport::fileDigest(run.image), run.digestBefore);
}

TEST_P(EndToEnd, SavedStreamsRebuildIntoATreeThatLibblurayReads) {
  REQUIRE_TOOL("bd_list_titles");
  const RescuedCard& run = rescued();
  ASSERT_TRUE(run.rescued);
  std::vector<std::string> streams;
  for (const SavedFile& file : run.saved)
    if (!file.path.empty() && run.harness->controller().IsAvchdStreamFile(file.index, file.path.c_str()))
      streams.push_back(file.path);
  ASSERT_FALSE(streams.empty());
  testsupport::TempDir tree;
  ASSERT_TRUE(run.harness->rebuildAvchd(tree.path().string(), streams));
  // libbluray keeps a cache of what it read under XDG_CACHE_HOME.
  const std::string titles =
      testsupport::runOrFail("XDG_CACHE_HOME=" + testsupport::shellQuote(tree.file("cache")) + " bd_list_titles -a " +
                             testsupport::shellQuote(tree.file("PRIVATE/AVCHD")) + " 2>&1");
  // "index:   1 duration: 00:00:10 chapters:   3 angles:  1 clips:   3 (playlist: 00000.mpls) ..."
  size_t clips = 0;
  for (size_t at = titles.find("clips:"); at != std::string::npos; at = titles.find("clips:", at + 1))
    clips += std::stoul(titles.substr(at + 6));
  EXPECT_EQ(clips, streams.size()) << titles;
}

TEST_P(EndToEnd, AStreamAboveFiveMiBIsSavedOnTheWorkerWithItsProgress) {
  const RescuedCard& run = rescued();
  ASSERT_TRUE(run.rescued);
  const Original& big = *originalsOf([](const Original& o) { return o.name == "00000.MTS"; }).at(0);
  const SavedFile* same = run.savedWithBytesOf(big);
  ASSERT_NE(same, nullptr) << "the large stream did not come back";
  EXPECT_TRUE(same->onWorker);
  ASSERT_FALSE(same->progress.empty());
  std::string polled;
  for (unsigned long value : same->progress) polled.append(" ").append(std::to_string(value));
  EXPECT_TRUE(std::is_sorted(same->progress.begin(), same->progress.end())) << polled;
  EXPECT_EQ(same->progress.back(), 100u);
}

// The card read once, its later scans taking what they look for from what the first read found,
// gives the same rescue as every scan reading the card itself: the same records in the same order,
// and the same bytes saved.
TEST_P(EndToEnd, ReadingEachSectorOnceGivesTheRescueOfScansThatEachReadTheCard) {
  const RescuedCard& once = rescued();
  ASSERT_TRUE(once.rescued);
  RescueOptions everyScanReads;
  everyScanReads.readOnce = 0;
  const RescuedCard everyScan(card(), kOwnLetter, everyScanReads, [](const SavedFile&) { return true; });
  ASSERT_TRUE(everyScan.rescued);
  EXPECT_EQ(testsupport::recordTexts(everyScan.harness->records()), testsupport::recordTexts(once.harness->records()));
  EXPECT_EQ(everyScan.savedDigests(), once.savedDigests());
}

// A stream of the stream salvage saved on the worker three times, one save after the other: each
// save's polls run from its own start to 100; none answers the end of the save before it.
TEST_P(EndToEnd, EachOfSeveralStreamSavesOnTheWorkerStartsItsProgressAfresh) {
  const RescuedCard& run = rescued();
  ASSERT_TRUE(run.rescued);
  const auto stream = std::find_if(run.saved.begin(), run.saved.end(), [](const SavedFile& file) {
    return file.record->rescueKind == RESCUE_KIND_AVCHD_STREAM && !file.path.empty();
  });
  ASSERT_NE(stream, run.saved.end()) << "the stream salvage found nothing";
  TandrelController& controller = run.harness->controller();
  testsupport::TempDir folder;
  for (int save = 1; save <= 3; ++save) {
    std::string path = folder.file(std::to_string(save) + ".MTS");
    controller.saveFile(stream->index, path.data(), 1);
    std::vector<unsigned long> polled;
    while (polled.empty() || polled.back() != 100) polled.push_back(controller.getRestoreFileProgress());
    std::string text;
    for (unsigned long value : polled) text.append(" ").append(std::to_string(value));
    EXPECT_TRUE(std::is_sorted(polled.begin(), polled.end())) << "save " << save << ":" << text;
    EXPECT_EQ(readFile(path), readFile(stream->path));
  }
}

// The user cancels once the first record is listed: the controller is idle at once, what it listed
// stays listed, the card is untouched, and a new rescue of the same card finds everything again.
TEST_P(EndToEnd, ACancelledRescueKeepsWhatItListedAndANewOneFindsEverything) {
  const RescuedCard& whole = rescued();
  ASSERT_TRUE(whole.rescued);
  testsupport::TempDir work;
  const std::string image = copyOfCard(card(), work);
  const std::string before = testsupport::fileDigest(image);
  testsupport::ScopedDrive drive(kOwnLetter, image);
  ControllerHarness harness;
  ASSERT_TRUE(harness.rescueAndCancel(kOwnLetter, true, 1)) << "the rescue ended before it listed a record";
  EXPECT_EQ(harness.controller().getRescueProgress(), 100u);
  ASSERT_GE(harness.controller().getNumberOfRescueFiles(), harness.records().size());
  for (unsigned index = 0; index < harness.records().size(); ++index)
    EXPECT_EQ(harness.controller().getArchiveFileInfo(index), harness.records()[index]) << index;
  ASSERT_TRUE(harness.rescue(kOwnLetter, true));
  EXPECT_EQ(harness.records().size(), whole.harness->records().size());
  EXPECT_EQ(testsupport::fileDigest(image), before);
}

// Operator mode: the saved files' bytes are zeroed on the card and nothing else changes. One live
// picture is left unsaved and must stay as it was.
TEST_P(EndToEnd, OperatorModeZeroesOnTheCardOnlyTheBytesOfTheSavedFiles) {
  const Original& kept = *originalsOf([](const Original& o) { return o.name == "IMG_0004.TIF"; }).at(0);
  const Bytes keptBytes = readFile(kept.path);
  // Left unsaved by its size, which no other file of the card has.
  RescuedCard run(card(), kOwnLetter, RescueOptions{1},
                  [&](const SavedFile& file) { return file.record->fileSize != keptBytes.size(); });
  ASSERT_TRUE(run.rescued);
  const Bytes before = readFile(card().image);
  const Bytes after = readFile(run.image);
  ASSERT_EQ(before.size(), after.size());
  uint64_t changed = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    ++changed;
    if (after[i] != 0) {
      ADD_FAILURE() << "byte " << i << " was changed to " << int(after[i]);
      break;
    }
  }
  uint64_t savedBytes = 0;
  for (const SavedFile& file : run.saved) savedBytes += file.path.empty() ? 0 : file.record->fileSize;
  EXPECT_GT(changed, 0u);
  EXPECT_LE(changed, savedBytes);
  // Every saved original that lies in one run is zero where it lay; the unsaved one is intact.
  for (const Original& original : card().originals) {
    const Bytes bytes = readFile(original.path);
    const auto at = std::search(before.begin(), before.end(), std::boyer_moore_searcher(bytes.begin(), bytes.end()));
    if (at == before.end()) continue;
    const auto offset = at - before.begin();
    const bool zeroed =
        std::all_of(after.begin() + offset, after.begin() + offset + bytes.size(), [](uint8_t b) { return b == 0; });
    if (&original == &kept) {
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin() + offset)) << original.name;
    } else if (run.savedWithBytesOf(original)) {
      EXPECT_TRUE(zeroed) << original.name << " was saved but not zeroed";
    }
  }
}

// One sector of an exFAT card's allocation bitmap that cannot be read: the clusters it maps look
// free, and the carving scans the files the directory still lists. Each of them is listed once; in
// operator mode no save answers success for bytes an earlier save zeroed. (The stream salvage finds
// a listed movie again, a matter of its own: its records are saved in operator mode only, where the
// save of the movie's bytes a second time is refused.)
class DamagedBitmap : public testing::TestWithParam<int> {};

TEST_P(DamagedBitmap, ListsEveryLiveFileOnceAndSavesNoZeroedBytes) {
  for (const char* tool : {"sha256sum", "cp"}) REQUIRE_TOOL(tool);
  const FixtureCard& card = fixtureCard(CardKind::EXFAT);
  if (!card.missing.empty()) GTEST_SKIP() << "skipped: " << card.missing;
  const uint64_t bitmapSector = exfattest::ExFATCardWriter(card.image).bitmapOffset() / 512;
  const int operatorMode = GetParam();
  const RescuedCard run(card, kOwnLetter, {operatorMode, {{bitmapSector, bitmapSector, 13}}, operatorMode == 1},
                        [&](const SavedFile& file) {
                          return operatorMode == 1 || file.record->rescueKind != RESCUE_KIND_AVCHD_STREAM;
                        });
  ASSERT_TRUE(run.rescued);
  for (const Original& original : card.originals) {
    if (original.fate != Fate::Live) continue;
    const auto same = run.byDigest.find(testsupport::fileDigest(original.path));
    ASSERT_NE(same, run.byDigest.end()) << original.name << " did not come back";
    EXPECT_EQ(same->second.size(), 1u) << original.name << " is listed more than once";
  }
  for (const SavedFile& file : run.saved) {
    if (file.path.empty()) {
      EXPECT_EQ(file.refusal, 13u) << shownName(*file.record);
      continue;
    }
    const Bytes bytes = readFile(file.path);
    EXPECT_FALSE(!bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
        << shownName(*file.record) << " was saved as zeros";
  }
}

INSTANTIATE_TEST_SUITE_P(OperatorMode, DamagedBitmap, testing::Values(0, 1));

INSTANTIATE_TEST_SUITE_P(Cards, EndToEnd,
                         testing::Values(CardKind::FAT16, CardKind::FAT32, CardKind::EXFAT, CardKind::WIPED),
                         [](const testing::TestParamInfo<CardKind>& test) {
                           return std::string(cardName(test.param));
                         });

}  // namespace

}  // namespace endtoend
