// Saving and restoring found files through the controller after a rescue of a FAT card: the space
// check before anything is written, the restore worker with its progress and its error, a request
// refused while the worker is busy, and a card that no save outside operator mode writes to. A save
// never writes through a name planted in the destination, and one that is cancelled or fails leaves
// nothing under its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/DiskSpace.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/support/Command.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/SmallDisk.h"

namespace controllertest {
namespace {

constexpr uint64_t kBigFileBytes = 6ull << 20;  // saved on the worker, as the wizard does above 5 MiB

std::vector<uint8_t> contentOf(const std::string& path) {
  return testsupport::readBytes(path, 0, std::filesystem::file_size(path));
}

// Polls the restore worker as the wizard does, until it answers 100 or throws.
void pollRestoreToEnd(TandrelController& controller) {
  unsigned long progress = 0;
  while ((progress = controller.getRestoreFileProgress()) != 100) EXPECT_LE(progress, 100u);
}

class ControllerSave : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"mkfs.fat", "mcopy"})
      if (!testsupport::toolAvailable(tool)) GTEST_SKIP() << "skipped: " << tool << " is not installed";
    image = std::make_unique<fattest::FatImage>(
        folder.file("card.img"), fattest::FormatOptions{.imageBytes = 16ull << 20, .fatBits = 16, .sectorsPerCluster = 4});
    image->copyIn("NOTE.TXT", 10);
    image->copyIn("BIG.BIN", kBigFileBytes);
    digestBefore = testsupport::fileDigest(image->path());
  }

  void TearDown() override {
    if (image) {
      EXPECT_EQ(testsupport::fileDigest(image->path()), digestBefore) << "the card was written to";
    }
  }

  void rescue(TestController& controller) {
    controller.rescue(kCardLetter, 0);
    pollToEnd(controller);
  }

  unsigned indexOf(const TandrelController& controller, const std::string& name) {
    const auto records = mergedRecords(controller);
    for (unsigned i = 0; i < records.size(); ++i)
      if (name == records[i]->longFileName || name == records[i]->fileName) return i;
    ADD_FAILURE() << name << " is not listed";
    return 0;
  }

  std::vector<uint8_t> onCard(const std::string& name, uint64_t size) const { return fattest::fileContent(name, size); }

  PrivateTemporaryFolder temporary;
  testsupport::TempDir folder;
  testsupport::TempDir destination;
  std::unique_ptr<fattest::FatImage> image;
  std::string digestBefore;
};

// A file exactly as large as the free space fits; one byte more fails before anything is written.
TEST_F(ControllerSave, TheFreeSpaceOfTheDestinationIsCheckedBeforeAnythingIsWritten) {
  testsupport::SmallDisk disk(16384);
  REQUIRE_SMALL_DISK(disk);
  platform::DiskSpace space;
  ASSERT_TRUE(platform::pathDiskSpace(disk.folder(), space));
  image->copyIn("EXACT.BIN", space.availableToCaller);
  image->copyIn("OVER.BIN", space.availableToCaller + 1);
  digestBefore = testsupport::fileDigest(image->path());
  testsupport::ScopedDrive drive(kCardLetter, image->path());
  TestController controller;
  rescue(controller);

  std::string over = disk.file("OVER.BIN");
  const testsupport::Raised full = testsupport::raisedBy([&] { controller.saveFile(indexOf(controller, "OVER.BIN"), over.data(), 0); });
  EXPECT_EQ(full.code, 112u);
  EXPECT_EQ(full.line, 1440u);
  EXPECT_EQ(full.file, "TandrelController.cpp");
  EXPECT_TRUE(std::filesystem::is_empty(disk.path()));

  std::string exact = disk.file("EXACT.BIN");
  controller.saveFile(indexOf(controller, "EXACT.BIN"), exact.data(), 0);
  EXPECT_EQ(contentOf(exact), onCard("EXACT.BIN", space.availableToCaller));
}

TEST_F(ControllerSave, BadRequestsAreRefusedWithTheirLines) {
  testsupport::ScopedDrive drive(kCardLetter, image->path());
  TestController controller;
  std::string path = destination.file("X");
  EXPECT_EQ(testsupport::raisedBy([&] { controller.saveFile(0, path.data(), 0); }).line, 1404u) << "before a rescue";
  rescue(controller);
  const unsigned past = controller.getNumberOfRescueFiles();
  const struct {
    std::function<void()> call;
    unsigned long line;
  } cases[] = {
      {[&] { controller.saveFile(0, nullptr, 0); }, 1399},
      {[&] { controller.saveFile(past, path.data(), 0); }, 1404},
      {[&] { controller.restoreFile(0, nullptr, 0); }, 1574},
      {[&] { controller.restoreFile(past, path.data(), 1); }, 1579},
      {[&] { controller.getRestoreFileName(0, nullptr); }, 1783},
      {[&] { char name[260]; controller.getRestoreFileName(past, name); }, 1788},
  };
  for (const auto& refused : cases) {
    const testsupport::Raised raised = testsupport::raisedBy(refused.call);
    EXPECT_EQ(raised.code, 87u) << refused.line;
    EXPECT_EQ(raised.line, refused.line);
  }
  EXPECT_EQ(controller.getRestoreFileProgress(), 100u) << "no worker ran";
}

TEST_F(ControllerSave, ALargeFileIsSavedOnTheWorkerWhileTheProgressIsPolled) {
  testsupport::ScopedDrive drive(kCardLetter, image->path());
  TestController controller;
  rescue(controller);
  std::string path = destination.file("BIG.BIN");
  controller.saveFile(indexOf(controller, "BIG.BIN"), path.data(), 1);
  pollRestoreToEnd(controller);
  EXPECT_EQ(contentOf(path), onCard("BIG.BIN", kBigFileBytes));
  EXPECT_STREQ(controller.getRestoreFileInfo()->path, path.c_str());

  // A restore into the work folder names the file there.
  char name[260];
  controller.getRestoreFileName(indexOf(controller, "NOTE.TXT"), name);
  EXPECT_EQ(std::string(name).rfind(controller.getArchiveFolder(), 0), 0u) << name;
}

TEST_F(ControllerSave, AFailureOfTheWorkerIsReportedUntilTheNextWorkerStarts) {
  testsupport::ScopedDrive drive(kCardLetter, image->path());
  TestController controller;
  rescue(controller);
  const unsigned note = indexOf(controller, "NOTE.TXT");
  std::string unwritable = destination.file("missing-folder/NOTE.TXT");
  controller.saveFile(note, unwritable.data(), 1);
  const uint32_t code = testsupport::errorOf([&] { pollRestoreToEnd(controller); });
  EXPECT_NE(code, 0u);
  EXPECT_EQ(testsupport::errorOf([&] { controller.getRestoreFileProgress(); }), code) << "asked again";

  std::string path = destination.file("NOTE.TXT");
  controller.saveFile(note, path.data(), 1);
  pollRestoreToEnd(controller);
  EXPECT_EQ(contentOf(path), onCard("NOTE.TXT", 10));
}

// The restore worker held at a read of the card: every other request for the file writer is
// refused, and the worker's own file comes out whole once the card answers again. In operator mode
// nothing was archived, so the restore reads the card, and a restore never writes to it.
TEST_F(ControllerSave, ARequestWhileTheRestoreWorkerIsBusyIsRefused) {
  HeldCard held(image->path(), 0);
  testsupport::ScopedDrive drive(testsupport::providedDrive(kCardLetter, held.card));
  TestController controller;
  controller.setOperatorMode(1);
  rescue(controller);
  const unsigned big = indexOf(controller, "BIG.BIN");
  const unsigned note = indexOf(controller, "NOTE.TXT");
  held.gate->close();
  std::string path = destination.file("BIG.BIN");
  controller.restoreFile(big, path.data(), 1);
  held.gate->awaitWaiting();

  std::string other = destination.file("NOTE.TXT");
  EXPECT_EQ(testsupport::errorOf([&] { controller.saveFile(note, other.data(), 1); }), 170u);
  EXPECT_EQ(testsupport::errorOf([&] { controller.restoreFile(note, other.data(), 0); }), 170u);
  EXPECT_EQ(testsupport::errorOf([&] { controller.restoreFile(); }), 170u);
  EXPECT_STREQ(controller.getRestoreFileInfo()->path, path.c_str()) << "the request in progress is kept";
  EXPECT_FALSE(std::filesystem::exists(other));

  held.gate->open();
  pollRestoreToEnd(controller);
  EXPECT_EQ(contentOf(path), onCard("BIG.BIN", kBigFileBytes));
  EXPECT_EQ(held.card->writes(), 0u);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A name in the destination that is a hard link or a symbolic link to a file elsewhere is an error,
// at once or on the worker; the file elsewhere keeps its bytes, and nothing else is left.
TEST_F(ControllerSave, ANamePlantedInTheDestinationIsNeverWrittenThrough) {
  testsupport::ScopedDrive drive(kCardLetter, image->path());
  TestController controller;
  rescue(controller);
  const std::string victim = folder.file("victim");
  std::ofstream(victim) << "precious";
  std::string hardLink = destination.file("NOTE.TXT");
  std::string symbolicLink = destination.file("BIG.BIN");
  std::filesystem::create_hard_link(victim, hardLink);
  std::filesystem::create_symlink(victim, symbolicLink);

  EXPECT_EQ(testsupport::errorOf([&] { controller.saveFile(indexOf(controller, "NOTE.TXT"), hardLink.data(), 0); }),
            80u);
  controller.saveFile(indexOf(controller, "BIG.BIN"), symbolicLink.data(), 1);
  EXPECT_EQ(testsupport::errorOf([&] { pollRestoreToEnd(controller); }), 80u);
  EXPECT_EQ(controller.getRestoreFileState(), RestoreFileState::Failed);

  EXPECT_EQ(contentOf(victim), (std::vector<uint8_t>{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  EXPECT_EQ(std::filesystem::hard_link_count(victim), 2u);
  EXPECT_EQ(namesIn(destination.path()), (std::vector<std::string>{"BIG.BIN", "NOTE.TXT"}));
}

// Our own copies in the work folder make way for new ones: a thumbnail restored twice.
TEST_F(ControllerSave, ARestoreIntoTheWorkFolderReplacesItsEarlierCopy) {
  testsupport::ScopedDrive drive(kCardLetter, image->path());
  TestController controller;
  rescue(controller);
  for (int time = 0; time < 2; ++time) {
    char path[260] = {};
    controller.restoreFile(indexOf(controller, "NOTE.TXT"), path, 0);
    EXPECT_EQ(contentOf(path), onCard("NOTE.TXT", 10)) << time;
  }
}

// A large save held at a read of the card while the wizard cancels: the poll ends at 100 without an
// error, the state tells it was cancelled, nothing is left under the name or beside it, and in
// operator mode nothing on the card was cleared. The same file restored, not cancelled, finishes.
TEST_F(ControllerSave, ACancelledSaveLeavesNoFileAndIsToldFromAFinishedOne) {
  HeldCard held(image->path(), 0);
  testsupport::ScopedDrive drive(testsupport::providedDrive(kCardLetter, held.card));
  TestController controller;
  controller.setOperatorMode(1);  // nothing archived: the save reads the card
  rescue(controller);
  EXPECT_EQ(controller.getRestoreFileState(), RestoreFileState::None);
  const unsigned big = indexOf(controller, "BIG.BIN");
  std::string path = destination.file("BIG.BIN");
  held.gate->close();
  controller.saveFile(big, path.data(), 1);
  held.gate->awaitWaiting();
  EXPECT_EQ(controller.getRestoreFileState(), RestoreFileState::Running);
  std::thread cancelling([&] { controller.cancel(); });
  while (controller.fileWriter()->getCancel() == 0) std::this_thread::yield();
  held.gate->open();
  cancelling.join();

  EXPECT_EQ(controller.getRestoreFileProgress(), 100u);
  EXPECT_EQ(controller.getRestoreFileState(), RestoreFileState::Cancelled);
  EXPECT_TRUE(std::filesystem::is_empty(destination.path())) << "a part of the file was left";
  EXPECT_EQ(held.card->writes(), 0u) << "a save that was cancelled cleared the card";

  controller.restoreFile(big, path.data(), 1);  // the card of the test refuses the zeroing of a save
  pollRestoreToEnd(controller);
  EXPECT_EQ(controller.getRestoreFileState(), RestoreFileState::Finished);
  EXPECT_EQ(contentOf(path), onCard("BIG.BIN", kBigFileBytes));
  EXPECT_EQ(namesIn(destination.path()), std::vector<std::string>{"BIG.BIN"});
}

// The destination fills while a large save is under way: the poll throws 112, nothing is left under
// the name or beside it, and in operator mode the card keeps the file's bytes.
TEST_F(ControllerSave, ASaveIntoADestinationThatFillsLeavesNoFile) {
  testsupport::SmallDisk disk(kBigFileBytes + (1 << 20));
  REQUIRE_SMALL_DISK(disk);
  HeldCard held(image->path(), 0);
  testsupport::ScopedDrive drive(testsupport::providedDrive(kCardLetter, held.card));
  TestController controller;
  controller.setOperatorMode(1);
  rescue(controller);
  std::string path = disk.file("BIG.BIN");
  held.gate->close();
  controller.saveFile(indexOf(controller, "BIG.BIN"), path.data(), 1);
  held.gate->awaitWaiting();
  {
    std::ofstream filler(disk.file("filler"), std::ios::binary);
    const std::vector<char> block(1 << 16, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  held.gate->open();

  EXPECT_EQ(testsupport::errorOf([&] { pollRestoreToEnd(controller); }), 112u);
  EXPECT_EQ(controller.getRestoreFileState(), RestoreFileState::Failed);
  EXPECT_EQ(namesIn(disk.path()), std::vector<std::string>{"filler"});
  EXPECT_EQ(held.card->writes(), 0u) << "a save that failed cleared the card";
}

}  // namespace
}  // namespace controllertest
