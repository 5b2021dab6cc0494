// The drive table file: image files and devices under letters of the user's choosing.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "DriveTable.h"
#include "Drives.h"

namespace platform {

namespace {

bool parseNumber(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 0);
  return end && *end == '\0';
}

bool parseFault(const std::string& text, SectorFault& fault) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string range = text.substr(0, colon);
  const size_t dash = range.find('-');
  uint64_t code = 0;
  if (!parseNumber(text.substr(colon + 1), code) || code == 0 || code > UINT32_MAX) return false;
  if (!parseNumber(range.substr(0, dash), fault.first)) return false;
  fault.last = fault.first;
  if (dash != std::string::npos && !parseNumber(range.substr(dash + 1), fault.last)) return false;
  if (fault.last < fault.first) return false;
  fault.code = static_cast<uint32_t>(code);
  return true;
}

// The sizes a card's sectors can have, and the clusters a FAT or exFAT volume can be made of: an
// override outside them would only make a rescue allocate for it before it fails.
constexpr uint64_t kSmallestSector = 512;
constexpr uint64_t kLargestSector = 4096;
constexpr uint64_t kLargestCluster = 32ull << 20;

bool isPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Why the option cannot be taken; empty when it was.
std::string applyOption(const std::string& option, DriveEntry& drive) {
  const size_t equals = option.find('=');
  if (equals == std::string::npos) return "'" + option + "' is no option";
  const std::string key = option.substr(0, equals);
  const std::string value = option.substr(equals + 1);
  uint64_t number = 0;
  if (key == "label") {
    drive.label = value;
  } else if (key == "fail") {
    SectorFault fault;
    if (!parseFault(value, fault)) return "'" + option + "' is not fail=FIRST[-LAST]:CODE";
    drive.faults.push_back(fault);
  } else if (key == "sector") {
    if (!parseNumber(value, number) || number < kSmallestSector || number > kLargestSector || !isPowerOfTwo(number))
      return "'" + option + "': a card's sectors have 512, 1024, 2048 or 4096 bytes";
    drive.sectorSize = static_cast<uint32_t>(number);
  } else if (key == "cluster") {
    if (!parseNumber(value, number) || number < kSmallestSector || number > kLargestCluster || !isPowerOfTwo(number))
      return "'" + option + "': a cluster is a power of two from 512 bytes to 32 MiB";
    drive.clusterSize = static_cast<uint32_t>(number);
  } else {
    return "'" + option + "' is no option";
  }
  return {};
}

// The drive of a line, or why there is none.
std::optional<DriveEntry> parseLine(const std::string& line, std::string& refusal) {
  std::istringstream words(line);
  std::string letter, path;
  if (!(words >> letter >> path)) {
    refusal = "a drive letter and a path are expected";
    return std::nullopt;
  }
  if (letter.size() != 2 || letter[1] != ':' || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
    refusal = "'" + letter + "' is no drive letter";
    return std::nullopt;
  }
  DriveEntry drive;
  drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
  drive.volumePath = drive.diskPath = path;
  struct stat st{};
  drive.image = !(stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode));
  std::string option;
  while (words >> option) {
    refusal = applyOption(option, drive);
    if (!refusal.empty()) return std::nullopt;
  }
  if (drive.sectorSize != 0 && drive.clusterSize != 0 && drive.clusterSize < drive.sectorSize) {
    refusal = "a cluster cannot be smaller than a sector";
    return std::nullopt;
  }
  return drive;
}

bool isBlank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

std::string tablePath() {
  if (const char* named = std::getenv("HALVOMEND_DRIVES")) return named;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/halvomend/drives";
  if (const char* home = std::getenv("HOME")) return std::string(home) + "/.config/halvomend/drives";
  return {};
}

// The table is read at every look at the drives: each refused line is told once, not every time.
void reportOnce(const std::string& refusal) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> guard(mutex);
  if (reported.insert(refusal).second)
    std::fprintf(stderr, "halvomend: drive table %s; the line is ignored\n", refusal.c_str());
}

// A table that someone else could write would let them put any device behind a letter we open as root.
bool isTrustworthy(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
  return st.st_uid == geteuid() || st.st_uid == 0;
}

}  // namespace

std::vector<DriveEntry> parseDriveTable(const std::string& text, std::vector<std::string>* refused) {
  std::vector<DriveEntry> drives;
  std::istringstream lines(text);
  std::string line;
  for (unsigned number = 1; std::getline(lines, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    if (isBlank(line)) continue;
    std::string refusal;
    if (auto drive = parseLine(line, refusal)) drives.push_back(std::move(*drive));
    else if (refused) refused->push_back("line " + std::to_string(number) + ": " + refusal);
  }
  return drives;
}

std::vector<DriveEntry> readDriveTable() {
  const std::string path = tablePath();
  if (path.empty()) return {};
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !isTrustworthy(st)) return {};
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::string> refused;
  std::vector<DriveEntry> drives = parseDriveTable(text.str(), &refused);
  for (const std::string& line : refused) reportOnce(path + ", " + line);
  return drives;
}

}  // namespace platform
