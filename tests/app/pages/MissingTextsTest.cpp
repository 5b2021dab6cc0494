// A text missing from the resource library: the pages that cannot do without it end the program
// (the quit posted with exit code 0); the welcome and confirmation pages leave the template's text.
#include <gtest/gtest.h>

#include <initializer_list>

#include "app/pages/WizardPage1.h"
#include "app/pages/WizardPage2.h"
#include "app/pages/WizardPage3.h"
#include "app/pages/WizardPage4.h"
#include "app/pages/WizardPage6.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/QtAccess.h"
#include "tests/app/support/InMemoryResources.h"
#include "tests/app/support/WizardFrame.h"

namespace {

// The page made without the string; answers whether that ended the program.
template <class Page>
bool EndsWithout(unsigned missing) {
  ui::ClearPostedQuit();
  InMemoryResources library = InMemoryResources::StandIn().Without({missing});
  TestApp app(&library);
  Page page;
  WizardFrame frame({&page});
  EXPECT_TRUE(frame.Create(nullptr));
  const bool ended = ui::IsQuitPosted() && ui::GetQuitExitCode() == 0;
  ui::ClearPostedQuit();
  return ended;
}

template <class Page>
void ExpectEndsWithoutEachOf(std::initializer_list<unsigned> strings) {
  for (unsigned missing : strings) EXPECT_TRUE(EndsWithout<Page>(missing)) << missing;
}

TEST(MissingTexts, ThePagesThatNeedATextEndTheProgramWithoutIt) {
  ExpectEndsWithoutEachOf<CWizardPage2>({10140, 10141});  // the column titles
  ExpectEndsWithoutEachOf<CWizardPage4>({10147, 10148, 10150, 10151, 10152});
  ExpectEndsWithoutEachOf<CWizardPage6>({10117, 10161, 10162, 10163, 10164, 10217});
  EXPECT_FALSE(EndsWithout<CWizardPage2>(10138));  // its other texts it can do without
}

TEST(MissingTexts, TheWelcomeAndConfirmationPagesGoOn) {
  EXPECT_FALSE(EndsWithout<CWizardPage1>(10136));
  EXPECT_FALSE(EndsWithout<CWizardPage3>(10142));

  InMemoryResources library = InMemoryResources::StandIn().Without({10136, 10142});
  TestApp app(&library);
  CWizardPage1 welcome;
  CWizardPage3 confirm;
  WizardFrame frame({&welcome, &confirm});
  ASSERT_TRUE(frame.Create(nullptr));
  // The welcome page's texts stop at the first one missing; the confirmation page sets each it has.
  EXPECT_FALSE(welcome.GetDlgItemText(1200).empty());
  EXPECT_EQ(welcome.GetDlgItemText(1201), "");
  EXPECT_EQ(welcome.GetDlgItemText(1202), "");
  EXPECT_EQ(confirm.GetDlgItemText(1220), "");
  EXPECT_EQ(confirm.GetDlgItemText(1221), "Drive");
}

}  // namespace
