// Whole rescues of dense cards through the controller, as the wizard runs them (AVCHD salvage on, the
// work archives written): cards whose free space holds pseudo-random old data, as a used card's
// does, with the file system and the files written over it. For each card it prints the bytes read
// from the card against the card's size and the time against a plain sequential read of the image
// (`dd bs=1M`), with each sector read once (goal: at most 1.1 times the card's size) and, for
// comparison, with every scan reading the card itself; and whether both rescues found the same.
//
//   bench_dense_rescue [GIB]
// Cards of GIB GiB (default 4), made one at a time in the temporary folder and removed after their
// rescues (mkfs.fat, mtools, mkfs.exfat, ImageMagick, exiftool and ffmpeg make them):
//   - FAT32 with 60 camera pictures in DCIM, half of them deleted, then formatted again (quick);
//   - exFAT with 60 pictures, half of them deleted;
//   - FAT32 with 60 pictures, half of them deleted, its boot sector, FATs and root directory wiped;
//   - FAT32 with 4 AVCHD recordings of 10 s, 2 of them deleted.
// As root each run starts from a dropped page cache, as the rescue of a real card would.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/CameraCard.h"
#include "bench/CountedImage.h"
#include "bench/SequentialRead.h"
#include "bench/Shell.h"
#include "bench/Timing.h"
#include "bench/WizardRescue.h"
#include "platform/Drives.h"
#include "tests/fatrescue/exfat/ExFATCardWriter.h"
#include "tests/support/ImageFile.h"
#include "tests/support/RecordText.h"
#include "tests/support/avchd/AvchdStream.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 60;
constexpr int kRecordings = 4;
constexpr char kLetter = 'E';
constexpr const char* kMtools = "MTOOLS_SKIP_CHECK=1 ";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::vector<uint8_t> fileBytes(const std::string& path) { return testsupport::readBytes(path, 0, fs::file_size(path)); }

// Pseudo-random old data over the whole image.
void fillWithOldData(const std::string& image, uint64_t bytes) {
  const int fd = open(image.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) std::exit(1);
  std::mt19937_64 random(2024);
  std::vector<uint64_t> block((4u << 20) / sizeof(uint64_t));
  for (uint64_t written = 0; written < bytes; written += block.size() * sizeof(uint64_t)) {
    for (uint64_t& word : block) word = random();
    if (write(fd, block.data(), block.size() * sizeof(uint64_t)) < 0) std::exit(1);
  }
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) std::exit(1);
  close(fd);
}

void quickFormat(const std::string& image) {
  runOrExit("mkfs.fat -F 32 -s 64 -S 512 " + quoted(image) + " >/dev/null");
}

void exfatWithPictures(const std::string& image, const fs::path& work) {
  runOrExit("mkfs.exfat " + quoted(image) + " >/dev/null");
  const std::vector<std::string> distinct = makeCameraPictures(work);
  exfattest::ExFATCardWriter writer(image);
  const auto name = [](int i) {
    const std::string text = "IMG_" + std::to_string(1000 + i) + ".JPG";
    return std::u16string(text.begin(), text.end());
  };
  for (int i = 0; i < kPictures; ++i)
    writer.addFile(name(i), fileBytes(distinct[static_cast<size_t>(i) % distinct.size()]));
  for (int i = 0; i < kPictures; i += 2) writer.deleteFile(name(i));
}

// Zeroes everything up to the end of the root directory, the first cluster of the data area.
void wipeFileSystem(const std::string& image) {
  const std::vector<uint8_t> boot = testsupport::readBytes(image, 0, 512);
  const uint64_t reserved = boot[0x0E] | boot[0x0F] << 8;
  const uint64_t fatSectors = boot[0x24] | boot[0x25] << 8 | boot[0x26] << 16 | uint64_t{boot[0x27]} << 24;
  const uint64_t sectors = reserved + boot[0x10] * fatSectors + boot[0x0D];
  testsupport::writeBytes(image, 0, std::vector<uint8_t>(sectors * 512, 0));
}

void fat32WithRecordings(const std::string& image, const fs::path& work) {
  quickFormat(image);
  runOrExit(std::string(kMtools) + "mmd -i " + quoted(image) +
            " ::/PRIVATE ::/PRIVATE/AVCHD ::/PRIVATE/AVCHD/BDMV ::/PRIVATE/AVCHD/BDMV/STREAM");
  std::string deleted;
  for (int i = 0; i < kRecordings; ++i) {
    testsupport::AvchdStreamOptions options;
    options.frames = 300;
    options.patternOffsetSeconds = 11 * i;
    options.timestampOffsetSeconds = 100 * i;
    options.recorded = testsupport::CalendarTime{2024, 5, 17, 10 + i, 30, 0};
    const std::string recording = (work / ("0000" + std::to_string(i) + ".MTS")).string();
    testsupport::makeAvchdStream(options, recording);
    if (!fs::exists(recording)) std::exit(1);
    const std::string onCard = "::/PRIVATE/AVCHD/BDMV/STREAM/0000" + std::to_string(i) + ".MTS";
    runOrExit(std::string(kMtools) + "mcopy -i " + quoted(image) + " " + quoted(recording) + " " + onCard);
    if (i % 2 == 1) deleted += " " + onCard;
  }
  runOrExit(std::string(kMtools) + "mdel -i " + quoted(image) + deleted);
}

struct DenseCard {
  const char* name;
  std::function<void(const std::string& image, const fs::path& work)> write;  // over the old data
};

const DenseCard kCards[] = {
    {"FAT32, quick-formatted",
     [](const std::string& image, const fs::path& work) {
       formatWithCameraPictures(image, work, kPictures);
       quickFormat(image);
     }},
    {"exFAT", exfatWithPictures},
    {"without file system",
     [](const std::string& image, const fs::path& work) {
       formatWithCameraPictures(image, work, kPictures);
       wipeFileSystem(image);
     }},
    {"FAT32 with AVCHD movies", fat32WithRecordings},
};

struct Rescue {
  double seconds = 0;
  uint64_t bytesRead = 0;
  std::vector<std::string> records;
};

Rescue rescue(CountedImage& image, int readOnce) {
  dropPageCache();
  image.clear();
  Rescue result;
  TandrelController controller;
  controller.setReadOnce(readOnce);
  result.seconds = secondsOf([&] { rescueAsTheWizardDoes(controller, kLetter); });
  result.bytesRead = image.bytesRead();
  for (unsigned i = 0; i < controller.getNumberOfRescueFiles(); ++i)
    result.records.push_back(testsupport::recordText(*controller.getArchiveFileInfo(i)));
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t cardBytes = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4) << 30;
  const fs::path work = fs::temp_directory_path() / "halvomend-bench-dense";
  fs::create_directories(work);
  // The controller's work folder and archives go below the benchmark's own folder.
  setenv("TMPDIR", work.c_str(), 1);
  const std::string image = (work / "card.img").string();

  std::printf("%-26s %10s %12s %12s %12s %9s\n", "card", "dd", "read once", "every scan", "", "");
  std::printf("%-26s %10s %12s %12s %12s %12s  %s\n", "", "seconds", "read/size", "time/dd", "read/size", "time/dd",
              "same records");
  bool cold = true;
  for (const DenseCard& card : kCards) {
    fillWithOldData(image, cardBytes);
    card.write(image, work);
    const auto counted = attachCountedImage(kLetter, image);

    cold = dropPageCache() && cold;
    const double ddSeconds = secondsOf([&] { readWithDd(image); });
    const Rescue once = rescue(*counted, 1);
    const Rescue everyScan = rescue(*counted, 0);
    const auto share = [&](const Rescue& run) { return static_cast<double>(run.bytesRead) / cardBytes; };
    std::printf("%-26s %10.2f %12.3f %12.2f %12.3f %12.2f  %s (%zu)\n", card.name, ddSeconds, share(once),
                once.seconds / ddSeconds, share(everyScan), everyScan.seconds / ddSeconds,
                once.records == everyScan.records ? "yes" : "NO", once.records.size());
    platform::detachDrive(kLetter);
    fs::remove(image);
  }
  std::printf("cards of %llu GiB, reads from %s page cache; goal: read once at most 1.1 times the card's size\n",
              static_cast<unsigned long long>(cardBytes >> 30), cold ? "a dropped" : "a warm");
  fs::remove_all(work);
  return 0;
}
