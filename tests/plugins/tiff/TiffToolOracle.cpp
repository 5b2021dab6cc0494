#include "tests/plugins/tiff/TiffToolOracle.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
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

// tiffdump: "Directory 0: offset 49160 (0xc008) next 0 (0)", then the directory's entries.
bool readTiffdump(const std::string& path, std::vector<ToolDirectory>& directories) {
  const auto dump = testsupport::runCommand("tiffdump -m 10000000 " + testsupport::shellQuote(path) + " 2>/dev/null");
  if (dump.status != 0) return false;
  std::istringstream lines(dump.output);
  for (std::string line; std::getline(lines, line);) {
    unsigned long long offset = 0;
    if (std::sscanf(line.c_str(), "Directory %*u: offset %llu", &offset) == 1) {
      directories.push_back({offset, 0, 0, 0, 0, false});
      continue;
    }
    const auto tag = tiffdumpTag(line);
    if (directories.empty() || !tag) continue;
    ToolDirectory& current = directories.back();
    if (*tag == 330) current.hasSubIfds = true;
    if (*tag != 259 && *tag != 273 && *tag != 279 && *tag != 513 && *tag != 514) continue;
    const std::vector<uint32_t> values = valuesBetweenBrackets(line);
    if (values.empty()) continue;
    if (*tag == 259) current.compression = values.front();
    if (*tag == 273) current.dataOffset = values.back();
    if (*tag == 279) current.dataLength = values.back();
    if (*tag == 513) current.dataOffset = values.front();
    if (*tag == 514) current.dataLength = values.front();
  }
  return !directories.empty();
}

bool isSizedType(const std::string& type) {
  static const char* const kSized[] = {"int8u", "string", "int8s", "undef", "int16u", "int16s", "int32u", "int32s", "ifd"};
  return std::find(std::begin(kSized), std::end(kSized), type) != std::end(kSized);
}

// exiftool -htmlDump describes every block it found in a tool tip: "<b>IFD0 entries</b><br>Entry
// count: 25" for each directory of the main chain (IFD0, IFD1, ...), and for each of their tags
// "<b>IFD0-03 BitsPerSample</b><br>Tag ID: 0x0102<br>Format: int16u[3]<br>Size: 6 bytes<br>Value
// offset: 0x013a" when the value lies outside the entry.
bool readExiftool(const std::string& path, std::vector<ToolDirectory>& directories, uint64_t& farthestValueEnd) {
  const auto dump = testsupport::runCommand("exiftool -htmlDump " + testsupport::shellQuote(path) + " 2>/dev/null");
  if (dump.status != 0) return false;
  const std::string& html = dump.output;
  size_t found = 0;
  for (size_t at = html.find("<b>IFD"); at != std::string::npos; at = html.find("<b>IFD", at + 1)) {
    const size_t tipEnd = std::min(html.find("</div>", at), html.size());
    unsigned index = 0, entries = 0;
    if (std::sscanf(html.c_str() + at, "<b>IFD%u entries</b><br>Entry count: %u", &index, &entries) == 2) {
      if (index < directories.size()) directories[index].entries = entries;
      ++found;
      continue;
    }
    unsigned entry = 0;
    if (std::sscanf(html.c_str() + at, "<b>IFD%u-%u ", &index, &entry) != 2) continue;
    const std::string type = between(html, at, tipEnd, "<br>Format: ", "[");
    const std::string size = between(html, at, tipEnd, "<br>Size: ", " bytes");
    const std::string offset = between(html, at, tipEnd, "<br>Value offset: 0x", "<");
    if (type.empty() || size.empty() || offset.empty()) continue;
    const uint64_t bytes = std::stoull(size);
    if (bytes > 4 && isSizedType(type))
      farthestValueEnd = std::max<uint64_t>(farthestValueEnd, std::stoull(offset, nullptr, 16) + bytes);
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
