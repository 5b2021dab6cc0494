/*
 * Builds a ToolView by parsing the printed output of tiffdump and exiftool. readTiffdump runs
 * first and creates one ToolDirectory for each directory it lists; readExiftool then finds those
 * by index to add entry counts, so the order of the two cannot change. It also collects where
 * outside values and pointed directories end. A failing tool, or a differing number of chain
 * directories, yields no view. The size methods then take the largest of the ends collected.
 */
#include "tests/plugins/tiff/TiffToolOracle.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "tests/support/Command.h"

namespace tifftest {

namespace {

// Takes the text from the first '<' to the last '>' and splits it at white space. Base 0 lets
// stoul read decimal and 0x words alike; a word that is no number makes it throw, so callers pass
// only lines of numeric tags.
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
  // The closing text may begin exactly at `to`, while the opening text must begin before it.
  if (end == std::string::npos || end > to) return {};
  return text.substr(start + before.size(), end - start - before.size());
}

// The tag of a tiffdump entry line: "StripOffsets (273) LONG (4) 7<...>" or "33723 (0x83bb) LONG ...".
std::optional<unsigned long> tiffdumpTag(const std::string& line) {
  if (line.find('<') == std::string::npos) return std::nullopt;
  try {
    // stoul stops at the first character that is no digit, so "33723 (0x83bb)" gives 33723. A line
    // that starts with a name has its number in the parentheses instead. The '<' found above
    // guarantees that line[0] exists.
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
  // Offsets and counts pair up by position, and a surplus in the longer list is ignored. The sum
  // is made in 64 bits, so 0xFFFFFF00 + 0x200 does not wrap.
  for (size_t i = 0; i < std::min(offsets.size(), byteCounts.size()); ++i)
    end = std::max<uint64_t>(end, static_cast<uint64_t>(offsets[i]) + byteCounts[i]);
  return end;
}

// tiffdump: "Directory 0: offset 49160 (0xc008) next 0 (0)", then the directory's entries.
bool readTiffdump(const std::string& path, std::vector<ToolDirectory>& directories) {
  // -m raises tiffdump's limit on printed values, which would otherwise cut long strip lists
  // short.
  const auto dump = testsupport::runCommand("tiffdump -m 10000000 " + testsupport::shellQuote(path) + " 2>/dev/null");
  if (dump.status != 0) return false;
  std::istringstream lines(dump.output);
  std::map<unsigned long, std::vector<uint32_t>> pieces;  // strip and tile offsets and byte counts
  // A directory's lists are complete only when the next header or the end of the dump is reached,
  // so this runs at both places. Clearing the map keeps one directory's strips out of the next.
  // Lists that never appeared come up empty and count as 0.
  const auto closeDirectory = [&] {
    if (directories.empty()) return;
    directories.back().dataEnd = std::max(piecesEnd(pieces[273], pieces[279]), piecesEnd(pieces[324], pieces[325]));
    pieces.clear();
  };
  for (std::string line; std::getline(lines, line);) {
    unsigned long long offset = 0;
    // The directory's index is matched but not stored, so a result of 1 means that the offset was
    // read.
    if (std::sscanf(line.c_str(), "Directory %*u: offset %llu", &offset) == 1) {
      closeDirectory();
      // Zero stands for "not seen" in the fields the entries fill in later; runSize relies on it.
      directories.push_back({offset, 0, 0, 0, 0, 0, false});
      continue;
    }
    const auto tag = tiffdumpTag(line);
    if (directories.empty() || !tag) continue;
    ToolDirectory& current = directories.back();
    // Checked ahead of the filter below, which does not list 330.
    if (*tag == 330) current.hasSubIfds = true;
    // Compression, strip offsets and byte counts, tile offsets and byte counts, and the offset and
    // length of a JPEG stream. Other tags must not reach the number parser, as their values may be
    // text.
    static const unsigned long kRead[] = {259, 273, 279, 324, 325, 513, 514};
    if (std::find(std::begin(kRead), std::end(kRead), *tag) == std::end(kRead)) continue;
    const std::vector<uint32_t> values = valuesBetweenBrackets(line);
    if (values.empty()) continue;
    switch (*tag) {
      case 259: current.compression = values.front(); break;
      // For 2<8 1000> dataOffset becomes 1000, and the last byte count supplies its length. The
      // whole list is kept as well, because the last piece need not be the farthest.
      case 273: case 324: current.dataOffset = values.back(); pieces[*tag] = values; break;
      case 279: case 325: current.dataLength = values.back(); pieces[*tag] = values; break;
      // Shares dataOffset with the strips and tiles: if a directory has both, the entry printed
      // later wins.
      case 513: current.dataOffset = values.front(); break;
      case 514: current.dataLength = values.front(); break;
      default: break;
    }
  }
  closeDirectory();
  return !directories.empty();
}

// One tool tip of exiftool's HTML dump: its bold title, without the span a name may sit in, and the
// text behind it up to the tip's end.
struct ToolTip {
  std::string title;
  std::string text;
};

std::vector<ToolTip> toolTips(const std::string& html) {
  std::vector<ToolTip> tips;
  for (size_t at = html.find("<b>"); at != std::string::npos; at = html.find("<b>", at + 1)) {
    const size_t titleEnd = html.find("</b>", at);
    const size_t tipEnd = html.find("</div>", at);
    // A title that closes only after the tip's end is not this tip's title.
    if (titleEnd == std::string::npos || tipEnd == std::string::npos || titleEnd > tipEnd) continue;
    ToolTip tip{html.substr(at + 3, titleEnd - at - 3), html.substr(titleEnd + 4, tipEnd - titleEnd - 4)};
    // Leaves the text inside the span: "<span class=x>IFD0</span> entries" becomes "IFD0 entries".
    for (size_t open = tip.title.find("<span"); open != std::string::npos; open = tip.title.find("<span"))
      tip.title.erase(open, tip.title.find('>', open) - open + 1);
    for (size_t close = tip.title.find("</span>"); close != std::string::npos; close = tip.title.find("</span>"))
      tip.title.erase(close, std::strlen("</span>"));
    tips.push_back(std::move(tip));
  }
  return tips;
}

// The directories that make a TIFF file's structure: IFD0, IFD1, ... of the main chain, ExifIFD,
// GPS and InteropIFD. Maker notes' directories are passed over.
bool isStructureDirectory(const std::string& name) {
  if (name == "ExifIFD" || name == "GPS" || name == "InteropIFD") return true;
  // "IFD0" and "IFD12" pass; a bare "IFD" and "SubIFD" do not.
  return name.size() > 3 && name.compare(0, 3, "IFD") == 0 &&
         std::all_of(name.begin() + 3, name.end(), [](unsigned char c) { return std::isdigit(c); });
}

// exiftool -htmlDump describes every block it found in a tool tip: "<b>IFD0 entries</b><br>Entry
// count: 25" for each directory, for each of their tags "<b>IFD0-03 BitsPerSample</b><br>Tag ID:
// 0x0102<br>Format: int16u[3]<br>Size: 6 bytes<br>Value offset: 0x013a" when the value lies outside
// the entry, and for the tags that point to a directory "<b>IFD0-11 ExifOffset</b>...<br>Value:
// 0x00b0".
bool readExiftool(const std::string& path, ToolView& view) {
  const auto dump = testsupport::runCommand("exiftool -htmlDump " + testsupport::shellQuote(path) + " 2>/dev/null");
  if (dump.status != 0) return false;
  static const std::map<std::string, std::string> kPointers = {
      {"ExifOffset", "ExifIFD"}, {"GPSInfo", "GPS"}, {"InteropOffset", "InteropIFD"}};
  // Offset and entry count of a pointed directory come from different tips, in whichever order
  // they appear, and are joined after the loop.
  std::map<std::string, uint64_t> pointedOffset, pointedEntries;
  size_t chainTables = 0;
  for (const ToolTip& tip : toolTips(dump.output)) {
    // Both title forms split here: "IFD0 entries" and "IFD0-03 BitsPerSample" each give "IFD0".
    const size_t nameEnd = tip.title.find_first_of(" -");
    const std::string directory = tip.title.substr(0, nameEnd);
    if (nameEnd == std::string::npos || !isStructureDirectory(directory)) continue;
    const std::string& text = tip.text;
    if (tip.title.compare(nameEnd, std::string::npos, " entries") == 0) {
      const std::string count = between(text, 0, text.size(), "Entry count: ", "<");
      if (count.empty()) continue;
      const auto entries = static_cast<uint32_t>(std::stoul(count));
      if (directory.compare(0, 3, "IFD") == 0) {
        const size_t index = std::stoul(directory.substr(3));
        // An index tiffdump did not list is not stored but still counted, so the comparison at the
        // end can notice it.
        if (index < view.directories.size()) view.directories[index].entries = entries;
        ++chainTables;
      } else {
        pointedEntries[directory] = entries;
      }
      continue;
    }
    const size_t tagName = tip.title.find(' ', nameEnd);
    if (tip.title[nameEnd] != '-' || tagName == std::string::npos) continue;
    const auto pointer = kPointers.find(tip.title.substr(tagName + 1));
    const std::string value = between(text, 0, text.size(), "<br>Value: 0x", "<");
    if (pointer != kPointers.end() && !value.empty()) pointedOffset[pointer->second] = std::stoull(value, nullptr, 16);
    const std::string size = between(text, 0, text.size(), "<br>Size: ", " bytes");
    const std::string offset = between(text, 0, text.size(), "<br>Value offset: 0x", "<");
    // A value of up to 4 bytes lies in the entry itself and adds nothing to the file's extent.
    if (size.empty() || offset.empty() || std::stoull(size) <= 4) continue;
    // The offset is hexadecimal and the size decimal: 0x013a and 6 bytes end at 314 + 6 = 320.
    view.farthestValueEnd = std::max<uint64_t>(view.farthestValueEnd, std::stoull(offset, nullptr, 16) + std::stoull(size));
  }
  // A table is a 2-byte count, 12 bytes per entry and a 4-byte next offset. At 0x00b0 with 25
  // entries it ends at 176 + 300 + 6 = 482. Directories lacking either half are left out.
  for (const auto& [directory, offset] : pointedOffset)
    if (pointedEntries.count(directory))
      view.pointedEnd = std::max<uint64_t>(view.pointedEnd, offset + 12 * pointedEntries[directory] + 6);
  return chainTables == view.directories.size();
}

}  // namespace

// One directory without compression, data offset or data length is enough to give no size.
std::optional<uint64_t> ToolView::runSize() const {
  for (const ToolDirectory& d : directories)
    if (d.compression == 0 || d.dataOffset == 0 || d.dataLength == 0) return std::nullopt;
  return chainSize();
}

// The largest end wins, whether of a value, a table or image data. dataOffset + dataLength covers
// a JPEG stream, which dataEnd leaves out.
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
  // The short circuit keeps exiftool from running when tiffdump gave no directories.
  if (!readTiffdump(path, view.directories) || !readExiftool(path, view))
    return std::nullopt;
  return view;
}

}  // namespace tifftest
