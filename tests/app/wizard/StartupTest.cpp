// The start-up: each refusal of its table with its message, and the attention dialog, which writes
// its setting only when OK is pressed with its box ticked.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <optional>

#include "app/host/InstanceLock.h"
#include "app/settings/Registry.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/QtAccess.h"
#include "app/wizard/MessageOpening.h"
#include "app/wizard/VeskaroApp.h"
#include "common/QzSystemVersionInfo.h"
#include "platform/ErrorText.h"
#include "tests/app/support/ModalScript.h"
#include "tests/app/wizard/WizardFixture.h"

namespace testsupport {
namespace {

using Ids = std::vector<unsigned>;

// The application object with the system's answers given by the test, and the wizard not run.
class ScriptedApp : public CVeskaroApp {
 public:
  const ui::ResourceModule* library = nullptr;
  int version = E_OS_WIN8;
  bool admin = true;
  std::optional<uint64_t> freeSpace = uint64_t(1) << 30;
  int wizardRuns = 0;

 protected:
  const ui::ResourceModule* LoadResourceLibrary() override { return library; }
  int GetSystemVersion() override { return version; }
  bool IsUserAnAdmin() override { return admin; }
  bool GetTempFolderFreeSpace(uint64_t& bytes) override {
    if (freeSpace) bytes = *freeSpace;
    return freeSpace.has_value();
  }
  void RunMainDialog() override { ++wizardRuns; }
};

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() { WriteRegistryDword(kSettingsKey, "Attention Dialog", 1); }
  ~StartupTest() override { ui::ClearPostedQuit(); }

  // Runs the start-up; answers whether the wizard ran.
  bool Start(ScriptedApp& app) {
    if (!app.library) app.library = &resources;
    EXPECT_FALSE(app.InitInstance());
    return app.wizardRuns == 1;
  }

  InMemoryResources resources = InMemoryResources::StandIn();
  TestUser user;
  BoxScript boxes{resources};
};

TEST_F(StartupTest, AllChecksPassingRunTheWizard) {
  ScriptedApp app;
  EXPECT_TRUE(Start(app));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(app.m_hMutex.held());
}

TEST_F(StartupTest, WithoutTheResourceLibraryNothingStarts) {
  struct NoLibrary : ScriptedApp {
    const ui::ResourceModule* LoadResourceLibrary() override { return nullptr; }
  } app;
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.wizardRuns, 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Error : Load ResourceDll");
  EXPECT_EQ(boxes.shown[0].caption, "Halvorane");
  EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONWARNING);
  EXPECT_FALSE(boxes.shown[0].owned);
}

// The lock of the running instance is held: the second start says so and ends; the first keeps it.
TEST_F(StartupTest, ASecondInstanceIsRefused) {
  host::InstanceLock first;
  ASSERT_TRUE(first.acquire("VESKARO"));
  ScriptedApp app;
  EXPECT_FALSE(Start(app));
  EXPECT_EQ(boxes.Ids(), Ids{10200});
  EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONWARNING);
  EXPECT_EQ(boxes.shown[0].caption, "Halvorane");
  EXPECT_TRUE(first.held());
  first.release();
  boxes.shown.clear();
  ScriptedApp again;
  EXPECT_TRUE(Start(again));
}

TEST_F(StartupTest, OnlyTheSupportedSystemVersionsStart) {
  for (int version = E_OS_UNKNOWN; version <= E_OS_WIN8; ++version) {
    SCOPED_TRACE(version);
    boxes.shown.clear();
    ScriptedApp app;
    app.version = version;
    const bool supported = version >= E_OS_WINXP;
    EXPECT_EQ(Start(app), supported);
    EXPECT_EQ(boxes.Ids(), supported ? Ids{} : Ids{10232});
    if (!supported) {
      EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONERROR);
    }
  }
}

TEST_F(StartupTest, WithoutTheRightToOpenCardsNothingStarts) {
  ScriptedApp app;
  app.admin = false;
  EXPECT_FALSE(Start(app));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, platform::systemErrorText(5).value());
  EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONWARNING);
  EXPECT_EQ(boxes.shown[0].caption, "Halvorane");
}

// 256 MiB free on the temporary folder's disk are enough, a byte less is not; free space that
// cannot be read ends the start-up without a message.
TEST_F(StartupTest, TheTemporaryFolderNeedsRoom) {
  for (const auto& [free, starts, shown] : {std::tuple{std::optional<uint64_t>(268435456), true, Ids{}},
                                            std::tuple{std::optional<uint64_t>(268435455), false, Ids{10226}},
                                            std::tuple{std::optional<uint64_t>(), false, Ids{}}}) {
    boxes.shown.clear();
    ScriptedApp app;
    app.freeSpace = free;
    EXPECT_EQ(Start(app), starts);
    EXPECT_EQ(boxes.Ids(), shown);
    if (!shown.empty()) {
      EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONERROR);
    }
  }
}

// A refusal whose string the library lacks shows nothing and ends all the same.
TEST_F(StartupTest, AMissingMessageEndsWithoutABox) {
  resources.Without({10232});
  ScriptedApp app;
  app.version = E_OS_WIN2000;
  EXPECT_FALSE(Start(app));
  EXPECT_TRUE(boxes.shown.empty());
}

// ---- The attention dialog ----

class AttentionTest : public StartupTest {
 protected:
  AttentionTest() { app.m_hResDll = &resources; }
  // Shows the dialog when the start-up shows it and ends it: with the box ticked or not, by OK or
  // by Escape. Answers whether it was shown.
  bool RunAttention(bool tick, bool ok) {
    bool shown = false;
    QTimer::singleShot(0, [&] {
      QWidget* window = QApplication::activeModalWidget();
      shown = window != nullptr;
      if (!window) return;
      if (tick) window->findChild<QCheckBox*>()->click();
      if (ok) window->findChild<QPushButton*>()->click();
      else PressKey(Qt::Key_Escape);
    });
    app.ShowAttentionDialog();
    QApplication::processEvents();
    return shown;
  }
  std::optional<uint32_t> Stored() {
    uint32_t value = 0;
    if (!ReadRegistryDword(kSettingsKey, "Attention Dialog", &value)) return std::nullopt;
    return value;
  }
  ScriptedApp app;
};

TEST_F(AttentionTest, OnlyOkWithTheBoxTickedTurnsItOff) {
  WriteRegistryDword(kSettingsKey, "Attention Dialog", 0);
  EXPECT_TRUE(RunAttention(true, false));   // ticked, Escape
  EXPECT_TRUE(RunAttention(false, true));   // OK, not ticked
  EXPECT_EQ(Stored(), 0u);
  EXPECT_TRUE(RunAttention(true, true));
  EXPECT_EQ(Stored(), 1u);
  EXPECT_FALSE(RunAttention(false, true));  // not shown again
}

TEST_F(AttentionTest, AnyValueButZeroKeepsItOff) {
  WriteRegistryDword(kSettingsKey, "Attention Dialog", 2);
  EXPECT_FALSE(RunAttention(false, true));
  EXPECT_EQ(Stored(), 2u);
}

TEST_F(AttentionTest, ItsBodyIsTheFiveParagraphsWithAnEmptyLineBetween) {
  CMessageOpening attention;
  std::string body;
  WhileModal({[&] {
    body = attention.GetDlgItemText(1312);
    attention.EndDialog(ui::IDOK);
  }});
  attention.DoModal();
  std::string expected;
  for (unsigned id = 10129; id <= 10133; ++id) expected += (id == 10129 ? "" : "\n\n") + resources.LoadString(id).value();
  std::erase(body, '\r');
  EXPECT_EQ(body, expected);
  EXPECT_EQ(attention.m_edit1313.m_crText, 0x0000FFu);
  EXPECT_FALSE(ui::IsQuitPosted());
}

TEST_F(AttentionTest, AMissingParagraphEndsTheProgram) {
  resources.Without({10131});
  CMessageOpening attention;
  attention.DoModal();
  EXPECT_TRUE(ui::IsQuitPosted());
  EXPECT_EQ(attention.m_bDontShow, 0);
}

}  // namespace
}  // namespace testsupport
