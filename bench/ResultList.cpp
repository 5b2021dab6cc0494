// The result page with a great many found files: fills the list with 100,000 records as the scan
// loop lists them (while the page is hidden behind the progress page), shows it, ticks and clears
// them all, and switches between the icon and the report view, printing the time of each, the
// windows' pending work (layout, drawing) included. Each should stay within 0.2 s.
//
//   bench_result_list [RECORDS]
// Runs offscreen unless a display is named in QT_QPA_PLATFORM.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/base/BaseDialog.h"
#include "app/base/ResourceApp.h"
#include "app/results/WizardPage5.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/Application.h"
#include "app/ui/MessageLoop.h"
#include "bench/Timing.h"
#include "common/BoundedText.h"

namespace {

constexpr int kDefaultRecords = 100000;
constexpr double kGoalSeconds = 0.2;

class MainWindow : public CBaseDialog {
 public:
  MainWindow() : CBaseDialog(IDD_MAIN) {}
};

// Names of a camera card: pictures mostly, some movies and sound.
std::shared_ptr<ARCHIVE_FILE_INFO> Record(int index) {
  static const char* const kExtensions[] = {"JPG", "JPG", "JPG", "NEF", "MOV", "MTS", "WAV", "TXT"};
  auto record = std::make_shared<ARCHIVE_FILE_INFO>();
  const std::string name = "IMG_" + std::to_string(index) + "." + kExtensions[index % 8];
  copyBoundedText(record->fileName, sizeof record->fileName, name.c_str());
  record->fileSize = 1000 + uint64_t(index) * 37;
  record->publish();
  return record;
}

// The work, then what it left for the windows to do.
double Timed(const std::function<void()>& work) {
  return secondsOf([&] {
    work();
    ui::PumpWaitingMessages();
  });
}

void Print(const char* what, double seconds) {
  std::printf("%-34s %8.3f s%s\n", what, seconds, seconds > kGoalSeconds ? "   (above 0.2 s)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int records = argc > 1 ? std::atoi(argv[1]) : kDefaultRecords;
  ui::Application application(argc, argv);
  CResourceApp app;
  app.m_hResDll = ui::LoadResourceModule("HalvomendRsrc.dll");
  if (!app.m_hResDll) {
    std::fprintf(stderr, "HalvomendRsrc.so does not load beside the benchmark\n");
    return 1;
  }
  MainWindow main;
  main.Create(nullptr);
  CWizardPage5 page(&main);
  page.Create(&main);
  page.MoveWindow(main.GetItemRect(1100));
  ui::PumpWaitingMessages();

  std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> found;
  for (int i = 0; i < records; ++i) found.push_back(Record(i));
  std::printf("result list of %d records\n", records);
  // The scan fills the page while the progress page is shown; step 5 then shows it.
  Print("fill (as the scan lists them)", Timed([&] {
          page.ClearResults();
          for (int i = 0; i < records; ++i) page.AddResultItem(i, found[size_t(i)], "", uint32_t(i));
          page.OnRescueFinished();
        }));
  Print("show the page", Timed([&] {
          page.ShowWindow(true);
          page.SetViewMode(false);
        }));
  Print("clear all", Timed([&] { page.OnBnClickedDeselectAll(); }));
  Print("tick all", Timed([&] { page.OnBnClickedSelectAll(); }));
  Print("one tick", Timed([&] { page.m_list.SetCheck(records / 2, false); }));
  Print("switch to the report view", Timed([&] { page.SetViewMode(true); }));
  Print("switch to the icon view", Timed([&] { page.SetViewMode(false); }));
  std::printf("ticked after all: %d of %d\n", page.CountCheckedRows(), records);
  return 0;
}
