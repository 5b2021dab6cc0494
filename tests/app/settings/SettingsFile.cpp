/*
 * Turns a map of named values into the lines of a settings file and back. plant writes them under
 * one section and then gives the file and its folders to the test's user, while values parses the
 * text afresh on each call. Both use the same coding of blanks, so a planted name comes back
 * unchanged; a name must not contain '=', which ends the name on a line.
 */
#include "tests/app/settings/SettingsFile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/TextFile.h"

namespace testsupport {

namespace {

// QSettings writes a blank in a key as %20.
std::string encodeKey(std::string name) {
  // "Save Path" becomes "Save%20Path"; the search goes on from the replaced place, which no longer
  // holds a blank.
  for (size_t at = name.find(' '); at != std::string::npos; at = name.find(' ', at)) name.replace(at, 1, "%20");
  return name;
}

std::string decodeKey(const std::string& key) {
  std::string name;
  for (size_t at = 0; at < key.size();) {
    const bool blank = key.compare(at, 3, "%20") == 0;
    name += blank ? ' ' : key[at];
    at += blank ? 3 : 1;
  }
  return name;
}

}  // namespace

bool SettingsFile::exists() const { return std::filesystem::exists(m_path); }

std::string SettingsFile::text() const { return readTextFile(m_path); }

std::map<std::string, std::string> SettingsFile::values() const {
  std::map<std::string, std::string> values;
  std::istringstream lines(text());
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    // Section headers and lines without '=' are skipped. The split is at the first '=', so a value
    // may contain more of them, and the last line wins for a repeated name.
    if (line.empty() || line[0] == '[' || equals == std::string::npos) continue;
    values[decodeKey(line.substr(0, equals))] = line.substr(equals + 1);
  }
  return values;
}

void SettingsFile::plant(const std::map<std::string, std::string>& values) const {
  const std::string folder = std::filesystem::path(m_path).parent_path().string();
  std::filesystem::create_directories(folder);
  {
    // The inner block closes the stream, so the text is on disk before the owner changes.
    std::ofstream out(m_path);
    out << "[General]\n";
    for (const auto& [name, value] : values) out << encodeKey(name) << "=" << value << "\n";
  }
  // The folders may have just been created by the test process, so they change owner too. If that
  // fails the file is removed, and no test goes on with values under the wrong owner.
  for (const std::string& path : {m_user.configFolder(), folder, m_path})
    if (lchown(path.c_str(), m_user.uid(), m_user.gid()) != 0) std::filesystem::remove(m_path);
}

}  // namespace testsupport
