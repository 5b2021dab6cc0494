#include "tests/plugins/tiff/TiffToolOracle.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include "tests/support/Command.h"

namespace tifftest {

namespace {

std::vector<uint32_t> valuesBetweenBrackets(const std::string& line) {
  std::vector<uint32_t> values;
  const size_t open = line.find('<'), close = line.rfind('>');
  if (open == std::string::npos || close == std::string::npos || close < open) return values;
  std::istringstream in(line.substr(open + 1, close - open - 1));
  for (std::string word; in >> word;) values.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 0)));
  return values;
}

// tiffdump: "Directory 0: offset 49160 (0xc008) next 0 (0)" and entries such as
// "StripOffsets (273) LONG (4) 7<8 8072 ...>" or "33723 (0x83bb) LONG (4) 17<...>".
bool readTiffdump(const std::string& path, std::vector<ToolDirectory>& directories) {
  const auto dump = testsupport::runCommand("tiffdump -m 10000000 " + testsupport::shellQuote(path) + " 2>/dev/null");
  if (dump.status != 0) return false;
  static const std::regex directory(R"(^Directory \d+: offset (\d+))");
  static const std::regex entry(R"(^(?:(\d+) \(0x[0-9a-f]+\)|[^(]*\((\d+)\)) \w+ \(\d+\) \d+<)");
  std::istringstream lines(dump.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, directory)) {
      directories.push_back({std::stoull(match[1]), 0, 0, 0, 0, false});
      continue;
    }
    if (directories.empty() || !std::regex_search(line, match, entry)) continue;
    const unsigned long tag = std::stoul(match[1].matched ? match[1].str() : match[2].str());
    ToolDirectory& current = directories.back();
    if (tag == 330) current.hasSubIfds = true;
    if (tag != 259 && tag != 273 && tag != 279 && tag != 513 && tag != 514) continue;
    const std::vector<uint32_t> values = valuesBetweenBrackets(line);
    if (values.empty()) continue;
    if (tag == 259) current.compression = values.front();
    if (tag == 273) current.dataOffset = values.back();
    if (tag == 279) current.dataLength = values.back();
    if (tag == 513) current.dataOffset = values.front();
    if (tag == 514) current.dataLength = values.front();
  }
  return !directories.empty();
}

bool isSizedType(const std::string& type) {
  static const char* const kSized[] = {"int8u", "string", "int8s", "undef", "int16u", "int16s", "int32u", "int32s", "ifd"};
  return std::find(std::begin(kSized), std::end(kSized), type) != std::end(kSized);
}

// exiftool -htmlDump describes every block it found: "<b>IFD0 entries</b><br>Entry count: 25" for
// each directory of the main chain (IFD0, IFD1, ...), and for each of their tags
// "<b>IFD0-03 BitsPerSample</b><br>Tag ID: 0x0102<br>Format: int16u[3]<br>Size: 6 bytes<br>Value
// offset: 0x013a" when the value lies outside the entry.
bool readExiftool(const std::string& path, std::vector<ToolDirectory>& directories, uint64_t& farthestValueEnd) {
  const auto dump = testsupport::runCommand("exiftool -htmlDump " + testsupport::shellQuote(path) + " 2>/dev/null");
  if (dump.status != 0) return false;
  static const std::regex directory(R"(<b>IFD(\d+) entries</b><br>Entry count: (\d+))");
  static const std::regex value(
      R"(<b>IFD\d+-\d+ [^<]*(?:<span[^>]*>[^<]*</span>)?</b><br>Tag ID: 0x[0-9a-f]+<br>Format: (\w+)\[[^<]*<br>Size: (\d+) bytes<br>Value offset: 0x([0-9a-f]+))");
  size_t found = 0;
  for (std::sregex_iterator it(dump.output.begin(), dump.output.end(), directory), end; it != end; ++it) {
    const size_t index = std::stoul((*it)[1]);
    if (index < directories.size()) directories[index].entries = static_cast<uint32_t>(std::stoul((*it)[2]));
    ++found;
  }
  for (std::sregex_iterator it(dump.output.begin(), dump.output.end(), value), end; it != end; ++it) {
    const uint64_t size = std::stoull((*it)[2]);
    if (size > 4 && isSizedType((*it)[1]))
      farthestValueEnd = std::max<uint64_t>(farthestValueEnd, std::stoull((*it)[3], nullptr, 16) + size);
  }
  return found == directories.size();
}

}  // namespace

std::optional<uint64_t> ToolView::runSize() const {
  uint64_t size = 0;
  for (const ToolDirectory& d : directories) {
    if (d.compression == 0 || d.dataOffset == 0 || d.dataLength == 0) return std::nullopt;
    size = std::max<uint64_t>(size, static_cast<uint64_t>(d.dataOffset) + d.dataLength);
  }
  return size;
}

uint64_t ToolView::chainSize() const {
  uint64_t size = farthestValueEnd;
  for (const ToolDirectory& d : directories) {
    size = std::max<uint64_t>(size, static_cast<uint64_t>(d.dataOffset) + d.dataLength);
    size = std::max<uint64_t>(size, d.offset + 12 * d.entries + 6);
  }
  return size;
}

bool ToolView::hasSubIfds() const {
  return std::any_of(directories.begin(), directories.end(), [](const ToolDirectory& d) { return d.hasSubIfds; });
}

std::optional<ToolView> viewWithTools(const std::string& path) {
  ToolView view;
  if (!readTiffdump(path, view.directories) || !readExiftool(path, view.directories, view.farthestValueEnd))
    return std::nullopt;
  return view;
}

}  // namespace tifftest
