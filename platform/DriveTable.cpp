// The drive table file: image files and devices under letters of the user's choosing.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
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

bool applyOption(const std::string& option, DriveEntry& drive) {
  const size_t equals = option.find('=');
  if (equals == std::string::npos) return false;
  const std::string key = option.substr(0, equals);
  const std::string value = option.substr(equals + 1);
  uint64_t number = 0;
  if (key == "label") {
    drive.label = value;
    return true;
  }
  if (key == "fail") {
    SectorFault fault;
    if (!parseFault(value, fault)) return false;
    drive.faults.push_back(fault);
    return true;
  }
  if (!parseNumber(value, number) || number > UINT32_MAX) return false;
  if (key == "sector") drive.sectorSize = static_cast<uint32_t>(number);
  else if (key == "cluster") drive.clusterSize = static_cast<uint32_t>(number);
  else return false;
  return true;
}

std::optional<DriveEntry> parseLine(const std::string& line) {
  std::istringstream words(line);
  std::string letter, path;
  if (!(words >> letter >> path)) return std::nullopt;
  if (letter.size() != 2 || letter[1] != ':' || !std::isalpha(static_cast<unsigned char>(letter[0])))
    return std::nullopt;
  DriveEntry drive;
  drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
  drive.volumePath = drive.diskPath = path;
  struct stat st{};
  drive.image = !(stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode));
  std::string option;
  while (words >> option)
    if (!applyOption(option, drive)) return std::nullopt;
  return drive;
}

std::string tablePath() {
  if (const char* named = std::getenv("HALVOMEND_DRIVES")) return named;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/halvomend/drives";
  if (const char* home = std::getenv("HOME")) return std::string(home) + "/.config/halvomend/drives";
  return {};
}

// A table that someone else could write would let them put any device behind a letter we open as root.
bool isTrustworthy(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
  return st.st_uid == geteuid() || st.st_uid == 0;
}

}  // namespace

std::vector<DriveEntry> parseDriveTable(const std::string& text) {
  std::vector<DriveEntry> drives;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    if (auto drive = parseLine(line)) drives.push_back(std::move(*drive));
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
  return parseDriveTable(text.str());
}

}  // namespace platform
