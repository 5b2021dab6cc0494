// The About box: the program's line, labelled for operator mode, the DirectX line without a value,
// the libraries as the controller lists them, and a failing list logged with the box opening anyway.
#include <cstdio>

#include "app/ui/MessageLoop.h"
#include "app/wizard/AboutDlg.h"
#include "tests/app/support/ModalScript.h"
#include "tests/app/wizard/WizardFixture.h"

namespace testsupport {
namespace {

using AboutTest = WizardTest;

// The texts of the box's fields while it is open.
struct AboutTexts {
  std::string versions;
  std::string libraries;
};

AboutTexts OpenAbout(CVeskaroDlg& wizard, int operatorMode) {
  CAboutDlg about(wizard);
  about.m_bOperatorMode = operatorMode;
  AboutTexts texts;
  WhileModal({[&] {
    texts.versions = about.GetDlgItemText(CAboutDlg::kVersionLines);
    texts.libraries = about.GetDlgItemText(CAboutDlg::kLibraryLines);
    about.OnCommand(CAboutDlg::kOkButton);
  }});
  about.DoModal();
  for (std::string* text : {&texts.versions, &texts.libraries})
    std::erase(*text, '\r');
  return texts;
}

// The test program carries no file version: the program's line shows its label alone.
TEST_F(AboutTest, TheLinesArePaddedLabelsAndValues) {
  DLLVersionInfo plugin;
  std::snprintf(plugin.name, sizeof plugin.name, "%s", "Pelkjpg.dll");
  std::snprintf(plugin.version, sizeof plugin.version, "%s", "-");
  controller.versions.push_back(plugin);
  const AboutTexts normal = OpenAbout(Wizard(), 0);
  EXPECT_EQ(normal.versions, "Halvane:           \nDirect X:          ");
  EXPECT_EQ(normal.libraries, "PelkController.DLL:  1.0.0\nPelkjpg.dll:         -");
  EXPECT_EQ(OpenAbout(Wizard(), 1).versions, "Halvane OP:        \nDirect X:          ");
  EXPECT_FALSE(ui::IsQuitPosted());
}

TEST_F(AboutTest, AFailingLibraryListIsLoggedAndLeftEmpty) {
  SetSetting("Operator Mode", 1);
  Wizard();
  controller.FailAt("getDLLVersionList", 1, 13);
  const AboutTexts texts = OpenAbout(Wizard(), 0);
  EXPECT_EQ(texts.libraries, "");
  EXPECT_NE(ErrorLogText().find("ErrorPart : 1500"), std::string::npos);
}

TEST_F(AboutTest, AMissingTextEndsTheProgram) {
  Wizard();
  resources.Without({10118});
  CAboutDlg about(Wizard());
  about.DoModal();
  EXPECT_TRUE(ui::IsQuitPosted());
}

}  // namespace
}  // namespace testsupport
