// Two rescues at once, by two controllers with one temporary folder: each holds a work folder of its
// own, so that the saves of each give back its own card's files byte for byte, also after the other
// controller has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/controller/ControllerFixtures.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"

namespace controllertest {
namespace {

// The same names and sizes on both cards, so that the two rescues' archives would hold their files at
// the same places: a save that read the other's archive would come back as the wrong photo.
const std::vector<std::pair<std::string, size_t>> kPhotos{{"IMG_0001.JPG", 30000}, {"IMG_0002.JPG", 70000}};

struct PhotoCard {
  PhotoCard(const testsupport::TempDir& folder, const std::string& name, uint8_t seed)
      : image(folder.file(name),
              fattest::FormatOptions{.imageBytes = 16ull << 20, .fatBits = 16, .sectorsPerCluster = 4}) {
    for (const auto& [photo, size] : kPhotos) {
      std::vector<uint8_t> bytes(size);
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
      const std::string source = folder.file(name + "." + photo);
      testsupport::createImage(source, 0);
      testsupport::writeBytes(source, 0, bytes);
      image.copyFile(source, photo);
      content.push_back(std::move(bytes));
    }
  }
  fattest::FatImage image;
  std::vector<std::vector<uint8_t>> content;  // in the order of kPhotos
};

// Saves every photo of the card from the controller's records into the folder and compares them.
void expectSavesAreTheCards(TandrelController& controller, const PhotoCard& card, const testsupport::TempDir& into) {
  for (size_t i = 0; i < kPhotos.size(); ++i) {
    const auto record = recordNamed(controller, kPhotos[i].first);
    ASSERT_TRUE(record) << kPhotos[i].first;
    EXPECT_EQ(record->restoreType, RESTORE_FROM_ARCHIVE_FILE) << "the save would not come from the work archive";
    const auto records = mergedRecords(controller);
    const auto index = static_cast<unsigned>(std::find(records.begin(), records.end(), record) - records.begin());
    std::string path = into.file(kPhotos[i].first);
    controller.saveFile(index, path.data(), 0);
    EXPECT_TRUE(testsupport::readBytes(path, 0, kPhotos[i].second) == card.content[i] &&
                std::filesystem::file_size(path) == kPhotos[i].second)
        << kPhotos[i].first << " is not the card's own";
  }
}

TEST(ControllerWorkFolder, TwoRescuesAtOnceKeepTheirFilesApart) {
  for (const char* tool : {"mkfs.fat", "mcopy"}) REQUIRE_TOOL(tool);
  PrivateTemporaryFolder temporary;
  testsupport::TempDir folder, firstSaves, secondSaves, laterSaves;
  const PhotoCard firstCard(folder, "first.img", 1);
  const PhotoCard secondCard(folder, "second.img", 2);
  const std::string firstDigest = testsupport::fileDigest(firstCard.image.path());
  const std::string secondDigest = testsupport::fileDigest(secondCard.image.path());
  testsupport::ScopedDrive firstDrive('R', firstCard.image.path());
  testsupport::ScopedDrive secondDrive('S', secondCard.image.path());

  auto first = std::make_unique<TestController>();
  auto second = std::make_unique<TestController>();
  EXPECT_NE(std::string(first->getArchiveFolder()), second->getArchiveFolder());
  for (const auto* controller : {first.get(), second.get()})
    EXPECT_EQ(std::string(controller->getArchiveFolder()).rfind(temporary.path(), 0), 0u);
  first->rescue('R', 0);
  pollToEnd(*first);
  second->rescue('S', 0);
  pollToEnd(*second);

  expectSavesAreTheCards(*first, firstCard, firstSaves);
  expectSavesAreTheCards(*second, secondCard, secondSaves);
  first.reset();
  expectSavesAreTheCards(*second, secondCard, laterSaves);
  EXPECT_EQ(testsupport::fileDigest(firstCard.image.path()), firstDigest);
  EXPECT_EQ(testsupport::fileDigest(secondCard.image.path()), secondDigest);
}

}  // namespace
}  // namespace controllertest
