/*
 * Puts a fresh result page into a main window for each test and fills it by the calls of a scan:
 * clear, add row by row, finish.
 */
#include "tests/app/results/ResultPageFixture.h"

#include "app/ui/QtAccess.h"

void ResultPageTest::SetUp() {
  ui::ClearPostedQuit();
  ASSERT_TRUE(main.Create(nullptr));
  page = std::make_unique<CWizardPage5>(&main);
  ASSERT_TRUE(page->Create(&main));
  page->MoveWindow(main.GetItemRect(1100));
  page->ShowWindow(true);
  main.ShowWindow(true);
}

void ResultPageTest::TearDown() {
  // The page was made with a pointer to main, so it goes first.
  page.reset();
  main.DestroyWindow();
}

void ResultPageTest::List(const ArchiveFileVector& records) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (i == 0) page->ClearResults();
    page->AddResultItem(int(i), records[i], "", uint32_t(i));
  }
  page->OnRescueFinished();
}

void ResultPageTest::ListOne(const std::shared_ptr<ARCHIVE_FILE_INFO>& record, const std::string& thumbnail) {
  page->ClearResults();
  page->AddResultItem(0, record, thumbnail.c_str(), 0);
  page->OnRescueFinished();
}
