// Times a whole rescue through the controller, as the wizard runs it (progress polled every 50 ms,
// each new record fetched), with AVCHD salvage on and the work archives written, against a plain
// sequential read of the same image (`dd bs=1M`) and against PhotoRec carving the same image, all
// in the same run. Then the peak memory of a rescue of a sparse 128 GiB card, in a process of its own.
//
//   bench_rescue [IMAGE]
// Without IMAGE, a sparse 4 GiB FAT32 image with 32 KiB clusters and 300 camera-like JPEG files,
// half of them deleted, is made in the temporary folder (and removed at the end). As root each
// timed run starts from a dropped page cache, as the rescue of a real card would.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/CameraCard.h"
#include "bench/SequentialRead.h"
#include "bench/Shell.h"
#include "bench/Timing.h"
#include "bench/WizardRescue.h"
#include "platform/Drives.h"

namespace {

constexpr uint64_t kImageBytes = 4ull << 30;
constexpr uint64_t kLargeImageBytes = 128ull << 30;
constexpr int kPictures = 300;
constexpr char kLetter = 'E';
constexpr char kLargeLetter = 'F';

void attachImage(char letter, const std::string& image) {
  platform::DriveEntry drive;
  drive.letter = letter;
  drive.image = true;
  drive.volumePath = image;
  drive.diskPath = image;
  platform::attachDrive(drive);
}

unsigned rescueAsTheWizardDoes(char letter) {
  TandrelController controller;
  return rescueAsTheWizardDoes(controller, letter);
}

double photoRecSeconds(const std::string& image, const std::filesystem::path& work) {
  const std::filesystem::path out = work / "photorec";
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  const std::string command = "cd '" + out.string() + "' && photorec /log /d out /cmd '" + image +
                              "' partition_none,fileopt,everything,enable,wholespace,search >/dev/null 2>&1";
  const double seconds = secondsOf([&] { runOrExit(command); });
  std::filesystem::remove_all(out);
  return seconds;
}

// The rescue of the large card in a child process, whose peak resident size the parent reads.
long rescuePeakKibibytes(const std::string& image, unsigned& records, double& seconds) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    attachImage(kLargeLetter, image);
    const auto start = std::chrono::steady_clock::now();
    const unsigned found = rescueAsTheWizardDoes(kLargeLetter);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool written = write(pipeEnds[1], &found, sizeof found) == sizeof found &&
                         write(pipeEnds[1], &elapsed, sizeof elapsed) == sizeof elapsed;
    _exit(written ? 0 : 1);
  }
  close(pipeEnds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  const bool received = read(pipeEnds[0], &records, sizeof records) == sizeof records &&
                        read(pipeEnds[0], &seconds, sizeof seconds) == sizeof seconds;
  close(pipeEnds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !received) std::exit(1);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const auto work = std::filesystem::temp_directory_path() / "halvomend-bench-rescue";
  std::filesystem::create_directories(work);
  // The controller's work folder and archives go below the benchmark's own folder.
  setenv("TMPDIR", work.c_str(), 1);
  const std::string image = imageOrCameraCard(argc, argv, work, kImageBytes, kPictures);
  attachImage(kLetter, image);

  const bool cold = dropPageCache();
  const double ddSeconds = secondsOf([&] { readWithDd(image); });
  dropPageCache();
  unsigned records = 0;
  const double rescueSeconds = secondsOf([&] { records = rescueAsTheWizardDoes(kLetter); });
  dropPageCache();
  const double photoRec = photoRecSeconds(image, work);

  const std::string large = (work / "large.img").string();
  makeCameraCard(large, work, kLargeImageBytes, kPictures);
  unsigned largeRecords = 0;
  double largeSeconds = 0;
  dropPageCache();
  const long peak = rescuePeakKibibytes(large, largeRecords, largeSeconds);
  std::filesystem::remove(large);
  if (argc <= 1) std::filesystem::remove(image);
  std::filesystem::remove_all(work);

  std::printf("reads from %s page cache\n", cold ? "a dropped" : "a warm");
  std::printf("dd bs=1M:                    %8.2f s\n", ddSeconds);
  std::printf("rescue (AVCHD on, archives): %8.2f s, %u records\n", rescueSeconds, records);
  std::printf("photorec:                    %8.2f s\n", photoRec);
  std::printf("ratio rescue / dd:           %8.2f (goal: at most 4)\n", rescueSeconds / ddSeconds);
  std::printf("ratio rescue / photorec:     %8.2f (goal: below 0.5)\n", rescueSeconds / photoRec);
  std::printf("128 GiB sparse card:         %8.2f s, %u records, peak resident %.1f MiB (goal: below 300)\n",
              largeSeconds, largeRecords, peak / 1024.0);
  return 0;
}
