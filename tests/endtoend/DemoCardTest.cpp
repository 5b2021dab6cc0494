// The demo card the build makes, rescued through the controller as the wizard rescues it: each way of
// finding files has found its part (the file-system analysis the live and deleted files under their
// names, the carving the pictures formatted over, the AVCHD salvage the movies no entry names), every
// file comes back byte for byte, and the card is not written. A card made again replaces the old one
// without touching a card that is open. And the drive table scripts/run writes for it is one the
// layer accepts, with the card behind its letter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/DriveProbe.h"
#include "platform/Drives.h"
#include "tests/endtoend/ControllerHarness.h"
#include "tests/endtoend/DemoCardIndex.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

namespace endtoend {

namespace {

namespace fs = std::filesystem;
using testsupport::shellQuote;

const std::string kDemoCard = HALVOMEND_DEMO_CARD;
constexpr char kLetter = 'W';

bool isMovie(const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".MTS"; }

bool foundByContent(const ARCHIVE_FILE_INFO& record) {
  return record.rescueKind == RESCUE_KIND_CARVED || record.rescueKind == RESCUE_KIND_PLUGIN_RESTORE;
}

}  // namespace

TEST(DemoCard, ARescueFindsEveryFileEachWayAndLeavesTheCardAsItWas) {
  ASSERT_TRUE(fs::exists(kDemoCard)) << "the build makes the demo card (target demo_card)";
  const std::vector<DemoCardFile> files = readDemoCardIndex(kDemoCard + ".index");
  ASSERT_FALSE(files.empty());
  testsupport::TempDir work;
  const std::string card = work.file("card.img");
  testsupport::runOrFail("cp --sparse=always " + shellQuote(kDemoCard) + " " + shellQuote(card));
  const std::string before = testsupport::fileDigest(card);
  const testsupport::ScopedDrive drive(kLetter, card);
  ControllerHarness harness;
  ASSERT_TRUE(harness.rescue(kLetter, true));

  std::multimap<std::string, const ARCHIVE_FILE_INFO*> byDigest;
  fs::create_directories(work.file("saved"));
  for (const SavedFile& saved : harness.saveAll(work.file("saved")))
    if (!saved.path.empty()) byDigest.emplace(testsupport::fileDigest(saved.path), saved.record.get());

  for (const DemoCardFile& file : files) {
    SCOPED_TRACE(file.fate + " " + file.name);
    const auto [first, last] = byDigest.equal_range(file.digest);
    ASSERT_EQ(std::distance(first, last), 1) << "not listed once with its bytes";
    const ARCHIVE_FILE_INFO& record = *first->second;
    if (isMovie(file.name) && file.fate != "live") {
      EXPECT_EQ(record.rescueKind, RESCUE_KIND_AVCHD_STREAM) << "a movie no entry names comes from the salvage";
    } else if (file.fate == "formatted-over") {
      EXPECT_TRUE(foundByContent(record)) << "kind " << record.rescueKind.load();
    } else if (file.fate == "live") {
      EXPECT_EQ(shownName(record), file.name);
    } else {
      EXPECT_TRUE(isRecoveredName(shownName(record), file.name)) << shownName(record);
    }
  }
  EXPECT_EQ(testsupport::fileDigest(card), before);
}

// A rescue that has the card open while the build makes it again goes on reading the card it opened:
// the new card and its index are made aside and renamed over the old ones.
TEST(DemoCard, ARebuiltCardTakesTheOldOnesNameAndLeavesTheOpenOneAsItWas) {
  testsupport::TempDir dir;
  const std::string card = dir.file("demo-card.img");
  testsupport::runOrFail("cp --sparse=always " + shellQuote(kDemoCard) + " " + shellQuote(card));
  const std::string before = testsupport::fileDigest(card);
  // Held as the volume lock holds an image.
  const int held = open(card.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  struct stat opened{};
  ASSERT_EQ(fstat(held, &opened), 0);
  const std::string heldPath = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(held);
  testsupport::runOrFail(shellQuote(std::string(HALVOMEND_BIN_DIR) + "/make_demo_card") + " " + shellQuote(card));
  struct stat made{};
  ASSERT_EQ(stat(card.c_str(), &made), 0);
  EXPECT_NE(made.st_ino, opened.st_ino);
  EXPECT_EQ(testsupport::fileDigest(heldPath), before) << "the open card was changed";
  EXPECT_TRUE(fs::exists(card + ".index"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2) << "something of the making was left";
  close(held);
}

// Read as the layer reads it: the table's owner and mode, its letter, and the card's capacity.
TEST(DemoCard, TheDriveTableOfScriptsRunPutsTheCardBehindALetter) {
  REQUIRE_TOOL("bash");
  testsupport::TempDir dir;
  const std::string table = dir.file("drives");
  // Sourced, the script only defines its functions.
  testsupport::runOrFail("bash -c " + shellQuote("source \"$1\" && write_demo_table \"$2\" \"$3\" E") + " bash " +
                         shellQuote(std::string(HALVOMEND_SOURCE_DIR) + "/scripts/run") + " " + shellQuote(table) +
                         " " + shellQuote(kDemoCard));
  struct stat st{};
  ASSERT_EQ(stat(table.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u);
  setenv("HALVOMEND_DRIVES", table.c_str(), 1);
  const auto drive = platform::findDrive('E');
  ASSERT_TRUE(drive.has_value()) << "the layer refused the table";
  EXPECT_EQ(drive->volumePath, kDemoCard);
  EXPECT_TRUE(drive->image);
  uint64_t bytes = 0;
  EXPECT_TRUE(platform::probeDriveCapacity('E', bytes));
  EXPECT_EQ(bytes, fs::file_size(kDemoCard));
  unsetenv("HALVOMEND_DRIVES");
}

}  // namespace endtoend
