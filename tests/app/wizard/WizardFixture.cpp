/*
 * Lets a test run the wizard without a user. A script installed as the message box handler records
 * a box, lets the test look on, and picks the answer, while the fixture builds the dialog on first
 * use and sets it to a wanted step through its members. Settings must be written before the first
 * Wizard() call, since that call creates the dialog; the constructor plants the save path in time
 * for this.
 */
#include "tests/app/wizard/WizardFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/log/ErrorLog.h"
#include "app/settings/Registry.h"
#include "app/ui/QtAccess.h"

#include <QApplication>

namespace testsupport {

namespace {

constexpr unsigned kFirstString = 10100;
constexpr unsigned kLastString = 10239;

}  // namespace

BoxScript::BoxScript(const InMemoryResources& resources) : m_resources(resources) {
  ui::SetMessageBoxScript([this](const ui::MessageBoxRequest& request) {
    // The string the box's text begins with; the longest, as one string may begin another.
    ShownBox box{0, request.text, request.caption, request.type, request.owner != nullptr};
    // Strictly longer wins: with strings "Save" and "Save failed", a box "Save failed: E:" gets
    // the id of the second. An empty string cannot match, and of two equal strings the lower id
    // stays.
    size_t matched = 0;
    for (unsigned id = kFirstString; id <= kLastString; ++id) {
      const std::optional<std::string> text = m_resources.LoadString(id);
      if (text && text->size() > matched && request.text.rfind(*text, 0) == 0) {
        box.id = id;
        matched = text->size();
      }
    }
    shown.push_back(box);
    if (onBox) onBox(box);
    // The low four bits hold the button set, so icon flags do not matter: MB_YESNO with a question
    // icon is 0x24, which masks to 4.
    if ((request.type & 0x0F) != ui::MB_YESNO) return ui::IDOK;
    if (answers.empty()) return ui::IDYES;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  });
}

BoxScript::~BoxScript() { ui::SetMessageBoxScript(nullptr); }

std::vector<unsigned> BoxScript::Ids() const {
  std::vector<unsigned> ids;
  for (const ShownBox& box : shown) ids.push_back(box.id);
  return ids;
}

WizardTest::WizardTest() {
  // The destination the settings start with: a folder of the test's own.
  const std::string pictures = files.file("Pictures");
  std::filesystem::create_directory(pictures);
  WriteRegistryString("Save Path", pictures.c_str());
}

WizardTest::~WizardTest() {
  // The dialog goes first, so that a quit posted during its destruction is cleared as well.
  m_dialog.reset();
  ui::ClearPostedQuit();
}

void WizardTest::SetSetting(const char* name, uint32_t value) { WriteRegistryDword(kSettingsKey, name, value); }

CVeskaroDlg& WizardTest::Wizard() {
  if (!m_dialog) {
    m_dialog = std::make_unique<CVeskaroDlg>(controller);
    m_dialog->Create(nullptr);
  }
  return *m_dialog;
}

void WizardTest::StartAt(int step) {
  CVeskaroDlg& wizard = Wizard();
  wizard.m_chDrive = 'E';
  wizard.m_nStep = step;
  wizard.ShowStep(step);
  wizard.SetStepBitmap(step);
}

void WizardTest::ScanToResults() {
  StartAt(STEP_CONFIRM);
  Wizard().OnNext();
  // A failed assertion leaves just this helper; the calling test runs on.
  ASSERT_EQ(Wizard().m_nStep, STEP_RESULTS);
}

void WizardTest::EnterDestination(const std::string& folder, const std::string& name) {
  Wizard().m_page6.SetDlgItemText(1275, folder);
  Wizard().m_page6.SetDlgItemText(1276, name);
}

void WizardTest::Activate() {
  QWidget* window = ui::DialogWidgetOf(Wizard());
  window->show();
  QApplication::setActiveWindow(window);
  window->activateWindow();
  QApplication::processEvents();
}

std::string WizardTest::ErrorLogText() const {
  std::string text;
  std::error_code error;
  // With the error code passed in, a missing log folder gives an empty text instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(ErrorLog::GetLogFolderPath(), error)) {
    std::ifstream file(entry.path());
    std::stringstream content;
    content << file.rdbuf();
    text += content.str();
  }
  return text;
}

}  // namespace testsupport
