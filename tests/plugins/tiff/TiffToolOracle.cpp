#include "tests/plugins/tiff/TiffToolOracle.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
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

// The text between `before` and `after` in text[from, to), or empty.
std::string between(const std::string& text, size_t from, size_t to, const std::string& before, const std::string& after) {
  const size_t start = text.find(before, from);
  if (start == std::string::npos || start >= to) return {};
  const size_t end = text.find(after, start + before.size());
  if (end == std::string::npos || end > to) return {};
  return text.substr(start + before.size(), end - start - before.size());
}

// The tag of a tiffdump entry line: "StripOffsets (273) LONG (4) 7<...>" or "33723 (0x83bb) LONG ...".
std::optional<unsigned long> tiffdumpTag(const std::string& line) {
  if (line.find('<') == std::string::npos) return std::nullopt;
  try {
    if (std::isdigit(static_cast<unsigned char>(line[0]))) return std::stoul(line);
    const std::string number = between(line, 0, line.size(), "(", ")");
    return number.empty() ? std::nullopt : std::optional<unsigned long>(std::stoul(number));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The end of the farthest of the pieces whose offsets and byte counts tiffdump listed.
uint64_t piecesEnd(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& byteCounts) {
  uint64_t end = 0;
  for (size_t i = 0; i < std::min(offsets.size(), byteCounts.size()); ++i)
    end = std::max<uint64_t>(end, static_cast<uint64_t>(offsets[i]) + byteCounts[i]);
  return end;
}

// tiffdump: "Directory 0: offset 49160 (0xc008) next 0 (0)", then the directory's entries.
bool readTiffdump(const std::string& path, std::vector<ToolDirectory>& directories) {
  const auto dump = testsupport::runCommand("tiffdump -m 10000000 " + testsupport::shellQuote(path) + " 2>/dev/null");
  if (dump.status != 0) return false;
  std::istringstream lines(dump.output);
  std::map<unsigned long, std::vector<uint32_t>> pieces;  // strip and tile offsets and byte counts
  const auto closeDirectory = [&] {
    if (directories.empty()) return;
    directories.back().dataEnd = std::max(piecesEnd(pieces[273], pieces[279]), piecesEnd(pieces[324], pieces[325]));
    pieces.clear();
  };
  for (std::string line; std::getline(lines, line);) {
    unsigned long long offset = 0;
    if (std::sscanf(line.c_str(), "Directory %*u: offset %llu", &offset) == 1) {
      closeDirectory();
      directories.push_back({offset, 0, 0, 0, 0, 0, false});
      continue;
    }
    const auto tag = tiffdumpTag(line);
    if (directories.empty() || !tag) continue;
    ToolDirectory& current = directories.back();
    if (*tag == 330) current.hasSubIfds = true;
    static const unsigned long kRead[] = {259, 273, 279, 324, 325, 513, 514};
    if (std::find(std::begin(kRead), std::end(kRead), *tag) == std::end(kRead)) continue;
    const std::vector<uint32_t> values = valuesBetweenBrackets(line);
    if (values.empty()) continue;
    switch (*tag) {
      case 259: current.compression = values.front(); break;
      case 273: case 324: current.dataOffset = values.back(); pieces[*tag] = values; break;
      case 279: case 325: current.dataLength = values.back(); pieces[*tag] = values; break;
      case 513: current.dataOffset = values.front(); break;
      case 514: current.dataLength = values.front(); break;
      default: break;
    }
  }
  closeDirectory();
  return !directories.empty();
}

// exiftool -htmlDump describes every block it found in a tool tip: "<b>IFD0 entries</b><br>Entry
// count: 25" for each directory (IFD0, IFD1, ... of the main chain, ExifIFD, GPS, InteropIFD), for
// each of their tags "<b>IFD0-03 BitsPerSample</b><br>Tag ID: 0x0102<br>Format: int16u[3]<br>Size:
// 6 bytes<br>Value offset: 0x013a" when the value lies outside the entry (the name may sit in a span), and for the tags that
// point to a directory "<b>IFD0-11 ExifOffset</b>...<br>Value: 0x00b0". Maker notes' directories
// are no part of the file's structure and are passed over.
bool readExiftool(const std::string& path, ToolView& view) {
  const auto dump = testsupport::runCommand("exiftool -htmlDump " + testsupport::shellQuote(path) + " 2>/dev/null");
  if (dump.status != 0) return false;
  const std::string& html = dump.output;
  static const std::regex kTip(
      R"(<b>(IFD(\d+)|ExifIFD|GPS|InteropIFD)(-\d+ (?:<span class=\w+>)?(\w+)(?:</span>)?| entries)</b>(.*?)</div>)");
  static const std::map<std::string, std::string> kPointers = {
      {"ExifOffset", "ExifIFD"}, {"GPSInfo", "GPS"}, {"InteropOffset", "InteropIFD"}};
  std::map<std::string, uint64_t> pointedOffset, pointedEntries;
  size_t chainTables = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), kTip), end; it != end; ++it) {
    const std::smatch& tip = *it;
    const std::string directory = tip[1], text = tip[5];
    if (tip[3] == " entries") {
      const std::string count = between(text, 0, text.size(), "Entry count: ", "<");
      if (count.empty()) continue;
      const auto entries = static_cast<uint32_t>(std::stoul(count));
      if (tip[2].matched) {
        const size_t index = std::stoul(tip[2]);
        if (index < view.directories.size()) view.directories[index].entries = entries;
        ++chainTables;
      } else {
        pointedEntries[directory] = entries;
      }
      continue;
    }
    const auto pointer = kPointers.find(tip[4]);
    const std::string value = between(text, 0, text.size(), "<br>Value: 0x", "<");
    if (pointer != kPointers.end() && !value.empty()) pointedOffset[pointer->second] = std::stoull(value, nullptr, 16);
    const std::string size = between(text, 0, text.size(), "<br>Size: ", " bytes");
    const std::string offset = between(text, 0, text.size(), "<br>Value offset: 0x", "<");
    if (size.empty() || offset.empty() || std::stoull(size) <= 4) continue;
    view.farthestValueEnd = std::max<uint64_t>(view.farthestValueEnd, std::stoull(offset, nullptr, 16) + std::stoull(size));
  }
  for (const auto& [directory, offset] : pointedOffset)
    if (pointedEntries.count(directory))
      view.pointedEnd = std::max<uint64_t>(view.pointedEnd, offset + 12 * pointedEntries[directory] + 6);
  return chainTables == view.directories.size();
}

}  // namespace

std::optional<uint64_t> ToolView::runSize() const {
  for (const ToolDirectory& d : directories)
    if (d.compression == 0 || d.dataOffset == 0 || d.dataLength == 0) return std::nullopt;
  return chainSize();
}

uint64_t ToolView::chainSize() const {
  uint64_t size = std::max(farthestValueEnd, pointedEnd);
  for (const ToolDirectory& d : directories)
    size = std::max({size, static_cast<uint64_t>(d.dataOffset) + d.dataLength, d.dataEnd, d.offset + 12 * d.entries + 6});
  return size;
}

bool ToolView::hasSubIfds() const {
  return std::any_of(directories.begin(), directories.end(), [](const ToolDirectory& d) { return d.hasSubIfds; });
}

std::optional<ToolView> viewWithTools(const std::string& path) {
  ToolView view;
  if (!readTiffdump(path, view.directories) || !readExiftool(path, view))
    return std::nullopt;
  return view;
}

}  // namespace tifftest
