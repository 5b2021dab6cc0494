#pragma once
// The main dialog of a test: made as a window of its own (not run modally) on the stand-in texts,
// driven through its handlers, with a scripted controller, a private temporary folder and user, and
// every message box answered by the test's script and kept for it to look at.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/MessageBox.h"
#include "app/wizard/VeskaroDlg.h"
#include "tests/app/support/InMemoryResources.h"
#include "tests/app/support/TestUser.h"
#include "tests/app/wizard/ScriptedController.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// A box as the program asked for it, with the string it shows (0 when it is none of the library's).
struct ShownBox {
  unsigned id;
  std::string text;
  std::string caption;
  unsigned type;
  bool owned;
};

// Answers boxes for the life of a test: a Yes/No box takes the next of answers (IDYES when none is
// left), any other box IDOK.
class BoxScript {
 public:
  explicit BoxScript(const InMemoryResources& resources);
  ~BoxScript();
  std::vector<ShownBox> shown;
  std::deque<int> answers;
  std::vector<unsigned> Ids() const;
  // Runs at each box before it is answered.
  std::function<void(const ShownBox&)> onBox;

 private:
  const InMemoryResources& m_resources;
};

class WizardTest : public ::testing::Test {
 protected:
  WizardTest();
  ~WizardTest() override;

  // Plants a DWORD setting before the dialog loads them.
  void SetSetting(const char* name, uint32_t value);
  // The dialog, made and initialised on first use.
  CVeskaroDlg& Wizard();
  // Straight to a step, as the steps before it would have left the dialog (drive E: chosen).
  void StartAt(int step);
  // Through a scan of the scripted controller's files to the result page.
  void ScanToResults();
  // The destination page filled in with the folder and the name.
  void EnterDestination(const std::string& folder, const std::string& name);
  // The dialog shown and made the active window, so that keys reach its focused control.
  void Activate();
  // The error log's text so far (all reports).
  std::string ErrorLogText() const;

  InMemoryResources resources = InMemoryResources::StandIn();
  TestApp app{&resources};
  TestUser user;
  PrivateTemporaryFolder temporary;
  TempDir files;
  ScriptedController controller;
  BoxScript boxes{resources};

 private:
  std::unique_ptr<CVeskaroDlg> m_dialog;
};

}  // namespace testsupport
