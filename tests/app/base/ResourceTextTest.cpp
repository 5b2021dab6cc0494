// The texts of the resource library put into controls: a missing string is never replaced, and a
// table stops at its first missing string.
#include <gtest/gtest.h>

#include "app/base/ResourceText.h"
#include "app/templates/DialogTemplates.h"
#include "tests/app/support/InMemoryResources.h"

namespace {

// The library lacks strings 10129 and 10131, and 10134 reads "Tick me"; the tests rely on these
// three ids. The app is given the address of library, so library has to be declared before it.
class ResourceText : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dialog.Create(nullptr)); }
  InMemoryResources library = InMemoryResources::StandIn().Without({10129, 10131}).With(10134, "Tick me");
  TestApp app{&library};
  ui::Dialog dialog{kAttentionTemplate};
};

TEST_F(ResourceText, LoadResourceStringLeavesTheOutputAloneWhenTheStringIsMissing) {
  std::string text = "before";
  EXPECT_FALSE(LoadResourceString(10129, text));
  EXPECT_EQ(text, "before");
  EXPECT_TRUE(LoadResourceString(10134, text));
  EXPECT_EQ(text, "Tick me");
}

TEST_F(ResourceText, WithoutALibraryEveryStringIsMissing) {
  // This second app exists beside the fixture's own and has no library. 10100 is not among the ids
  // the fixture takes out.
  TestApp without(nullptr);
  std::string text = "before";
  EXPECT_FALSE(LoadResourceString(10100, text));
  EXPECT_EQ(text, "before");
}

TEST_F(ResourceText, SetDlgItemTextFromResourceWithControlZeroOnlyTestsTheString) {
  // A known text goes in first, so that a write by any of the refused calls below would show.
  dialog.SetDlgItemText(1311, "template text");
  EXPECT_TRUE(SetDlgItemTextFromResource(0, &dialog, 10128));
  EXPECT_FALSE(SetDlgItemTextFromResource(0, &dialog, 10129));
  EXPECT_EQ(dialog.GetDlgItemText(1311), "template text");
  EXPECT_FALSE(SetDlgItemTextFromResource(1311, &dialog, 10129));
  EXPECT_EQ(dialog.GetDlgItemText(1311), "template text");
  EXPECT_TRUE(SetDlgItemTextFromResource(1314, &dialog, 10134));
  EXPECT_EQ(dialog.GetDlgItemText(1314), "Tick me");
}

TEST_F(ResourceText, TableStopsAtItsFirstMissingString) {
  dialog.SetDlgItemText(1311, "first");
  dialog.SetDlgItemText(1313, "third");
  // The second entry fails because 10131 is missing. 1314 has been written by then and keeps its
  // new text, while 1313 is not reached.
  const ResourceTextEntry table[] = {{1314, 10134}, {1312, 10131}, {1313, 10135}};
  EXPECT_FALSE(SetDlgItemTextsFromTable(table, &dialog));
  EXPECT_EQ(dialog.GetDlgItemText(1314), "Tick me");
  EXPECT_EQ(dialog.GetDlgItemText(1313), "third");  // after the missing one: untouched

  // An entry for control 0 whose string exists does not stop the table, so 1313 is filled this
  // time.
  const ResourceTextEntry complete[] = {{1314, 10134}, {0, 10128}, {1313, 10135}};
  EXPECT_TRUE(SetDlgItemTextsFromTable(complete, &dialog));
  EXPECT_EQ(dialog.GetDlgItemText(1313), *library.LoadString(10135));
}

}  // namespace
