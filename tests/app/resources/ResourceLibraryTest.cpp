// The stand-in resource library HalvomendRsrc.so: loaded by the name the program knows, once, from
// the program's folder; a text for every string id the wizard uses and the seven step pictures.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/ui/Font.h"
#include "app/ui/ResourceModule.h"
#include "tests/app/support/InMemoryResources.h"

namespace {

// The string ids the dialogs, the menu and the messages of the wizard use.
constexpr unsigned kUsedStrings[] = {
    10100, 10102, 10112, 10113, 10114, 10115, 10116, 10117, 10118, 10119, 10120, 10121, 10122, 10128, 10129,
    10130, 10131, 10132, 10133, 10134, 10135, 10136, 10137, 10138, 10139, 10140, 10141, 10142, 10143, 10144,
    10145, 10146, 10147, 10148, 10149, 10150, 10151, 10152, 10153, 10154, 10155, 10156, 10157, 10158, 10159,
    10160, 10161, 10162, 10163, 10164, 10165, 10166, 10167, 10168, 10169, 10176, 10177, 10178, 10179, 10180,
    10181, 10182, 10183, 10184, 10185, 10200, 10201, 10202, 10203, 10204, 10205, 10207, 10208, 10209, 10211,
    10212, 10213, 10215, 10216, 10217, 10218, 10219, 10220, 10221, 10222, 10223, 10224, 10225, 10226, 10228,
    10229, 10230, 10231, 10232, 10233, 10234, 10235, 10236, 10237, 10238, 10239,
};

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The numbers that stand alone in source, from 10100 to 10239.
void AddStringIds(const std::string& source, std::set<unsigned>& ids) {
  for (size_t start = 0; start < source.size();) {
    if (!std::isdigit(static_cast<unsigned char>(source[start])) || (start > 0 && IsWordCharacter(source[start - 1]))) {
      ++start;
      continue;
    }
    size_t end = start;
    while (end < source.size() && IsWordCharacter(source[end])) ++end;
    const std::string word = source.substr(start, end - start);
    if (word.size() == 5 && word.find_first_not_of("0123456789") == std::string::npos) {
      const unsigned number = unsigned(std::stoul(word));
      if (number >= 10100 && number <= 10239) ids.insert(number);
    }
    start = end;
  }
}

// Every string id in the wizard's sources, where the library's own table is not.
std::set<unsigned> StringIdsInTheSources() {
  const std::filesystem::path app = std::filesystem::path(HALVOMEND_SOURCE_DIR) / "app";
  std::set<unsigned> ids;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(app)) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".h") continue;
    if (entry.path().parent_path().filename() == "resources") continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    AddStringIds(text.str(), ids);
  }
  return ids;
}

TEST(ResourceLibrary, LoadsOnceByItsWindowsNameFromTheProgramsFolder) {
  const ui::ResourceModule* library = ui::LoadResourceModule("HalvomendRsrc.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(ui::LoadResourceModule("HalvomendRsrc.dll"), library);
  EXPECT_EQ(ui::LoadResourceModule("NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(ui::LoadResourceModule("../bin/HalvomendRsrc.dll"), nullptr);  // the program's folder only
  EXPECT_EQ(ui::LoadResourceModule("libPelkCommon.so"), nullptr);  // a module that is no resource library
}

TEST(ResourceLibrary, HasATextForEveryStringTheWizardUses) {
  const ui::ResourceModule& library = StandInLibrary();
  for (unsigned id : kUsedStrings) {
    SCOPED_TRACE(id);
    const auto text = library.LoadString(id);
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(text->empty());
  }
  EXPECT_FALSE(library.LoadString(10101).has_value());
  EXPECT_FALSE(library.LoadString(5001).has_value());
}

TEST(ResourceLibrary, HasATextForEveryStringIdInTheWizardsSources) {
  const std::set<unsigned> ids = StringIdsInTheSources();
  EXPECT_TRUE(ids.count(10230) && ids.count(10231));  // the scan finds what the dialog base loads
  const ui::ResourceModule& library = StandInLibrary();
  for (unsigned id : ids) EXPECT_TRUE(library.LoadString(id).has_value()) << id;
}

TEST(ResourceLibrary, FontStringsNameAnInstalledFaceAndASize) {
  const ui::ResourceModule& library = StandInLibrary();
  EXPECT_EQ(ui::InstalledFontFamily(*library.LoadString(10230)), *library.LoadString(10230));
  EXPECT_GT(std::stoi(*library.LoadString(10231)), 0);
}

TEST(ResourceLibrary, HasTheSevenStepPicturesForTheStepStrip) {
  const ui::ResourceModule& library = StandInLibrary();
  for (unsigned id = 5001; id <= 5007; ++id) {
    SCOPED_TRACE(id);
    const ui::Picture step = library.LoadBitmap(id);
    ASSERT_FALSE(step.IsNull());
    // Below the banner and left of the pages (x 178), down to the bottom of the dialog.
    EXPECT_EQ(step.GetSize(), (ui::Size{176, 444}));
  }
  EXPECT_TRUE(library.LoadBitmap(5000).IsNull());
  EXPECT_TRUE(library.LoadBitmap(5008).IsNull());
  EXPECT_TRUE(library.LoadBitmap(142).IsNull());  // the program's own, not the library's
}

TEST(ProgramResources, HoldTheBannerTheIconTheStreamPictureAndTheAnimation) {
  const ui::Picture banner = ui::Picture::FromProgramBitmap(142);
  EXPECT_EQ(banner.GetSize(), (ui::Size{784, 36}));
  EXPECT_EQ(ui::Picture::FromProgramBitmap(150).GetSize(), (ui::Size{60, 45}));
  EXPECT_EQ(ui::Picture::FromProgramIcon(140).GetSize(), (ui::Size{48, 48}));
  EXPECT_TRUE(ui::Picture::FromProgramBitmap(5001).IsNull());
  EXPECT_TRUE(ui::Picture::FromProgramIcon(142).IsNull());
}

}  // namespace
