#pragma once
// The result page as the wizard shows it at step 5: a child of a main window made from the main
// dialog's template, in the page rectangle, with the stand-in library's texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/base/BaseDialog.h"
#include "app/results/WizardPage5.h"
#include "app/templates/DialogTemplates.h"
#include "tests/app/support/InMemoryResources.h"

class MainWindow : public CBaseDialog {
 public:
  MainWindow() : CBaseDialog(IDD_MAIN) {}
  bool OnInitDialog() override {
    CBaseDialog::OnInitDialog();
    ShowItem(1100, false);
    return true;
  }
  bool OnHelpInfo() override {
    ++helpRequests;
    return true;
  }
  int helpRequests = 0;
};

class ResultPageTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The page filled with the records as the scan loop lists them, then finished.
  void List(const ArchiveFileVector& records);
  void ListOne(const std::shared_ptr<ARCHIVE_FILE_INFO>& record, const std::string& thumbnail = "");

  InMemoryResources library = InMemoryResources::StandIn();
  TestApp app{&library};
  MainWindow main;
  std::unique_ptr<CWizardPage5> page;
};
