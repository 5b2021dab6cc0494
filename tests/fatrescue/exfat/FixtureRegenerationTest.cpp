// The committed card images can be made again: the generator, run here, gives cards that The Sleuth
// Kit lists exactly as it lists the committed ones (times and serial numbers aside).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/fatrescue/exfat/ExFATCards.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace {

// Entry, path and size of each line of `fls -r -p -l`.
std::string listing(const std::string& image, uint64_t volumeSector) {
  const std::string out = testsupport::runOrFail("timeout 60 fls -r -p -l -o " + std::to_string(volumeSector) + " " +
                                                 testsupport::shellQuote(image));
  std::istringstream lines(out);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string entry, path, column;
    std::getline(fields, entry, '\t');
    std::getline(fields, path, '\t');
    for (int i = 0; i < 5; ++i) std::getline(fields, column, '\t');
    kept += entry + "\t" + path + "\t" + column + "\n";
  }
  return kept;
}

}  // namespace

TEST(ExFATFixtures, TheGeneratorMakesTheCommittedCardsAgain) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: making the cards needs root for loop devices";
  for (const char* tool : {"losetup", "mkfs.exfat", "mount.exfat-fuse", "fusermount3", "sfdisk", "fls", "xz"})
    REQUIRE_TOOL(tool);
  if (!std::filesystem::exists("/dev/fuse")) GTEST_SKIP() << "skipped: FUSE is missing (/dev/fuse)";
  if (testsupport::runCommand("losetup -f >/dev/null 2>&1").status != 0) GTEST_SKIP() << "skipped: no free loop device";

  testsupport::TempDir dir;
  const std::string script = std::string(HALVOMEND_SOURCE_DIR) + "/tests/fatrescue/exfat/fixtures/make-images";
  testsupport::runOrFail(testsupport::shellQuote(script) + " " + testsupport::shellQuote(dir.path().string()));
  for (const auto& card : exfattest::cardImages()) {
    SCOPED_TRACE(card.name);
    EXPECT_EQ(listing(dir.file(card.name + ".img"), card.volumeSector),
              listing(exfattest::unpackedImage(card), card.volumeSector));
  }
}
