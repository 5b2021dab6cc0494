/*
 * Interprets one entry set held as raw bytes. setData stores the bytes and derives the type of the
 * first entry, and that type decides where the getters look: a file set keeps its cluster and
 * length in the stream extension, a bitmap or up-case entry in itself. check judges a copy and
 * installs it only on a pass, so a rejected set keeps its bytes. The long name is gathered from
 * the name entries, and the alias is computed from it rather than read from the directory.
 */
#include "fatrescue/exfat/DirectoryEntryDataControlEx.h"

#include <algorithm>

#include "common/BoundedText.h"
#include "fatrescue/exfat/ExFATEntryTypes.h"
#include "platform/CodePage.h"

using namespace exfat;

namespace {

constexpr size_t kSecondaryCountOffset = 1;
constexpr size_t kSetChecksumOffset = 2;
constexpr size_t kFileAttributesOffset = 4;
constexpr uint16_t kDirectoryAttribute = 0x10;
constexpr size_t kStreamOffset = 32;
constexpr size_t kFlagsOffset = 33;
// When this bit is set the clusters are contiguous and the FAT holds no valid chain for them.
constexpr uint8_t kNoFatChainFlag = 0x02;
constexpr size_t kNameLengthOffset = 35;
constexpr size_t kValidDataLengthOffset = 40;
// Counted from the start of the set: 52 is byte 20 of the second entry, the same place a table
// entry uses in the first.
constexpr size_t kFirstClusterOffset = 52;
constexpr size_t kDataLengthOffset = 56;
constexpr size_t kFirstNameEntryOffset = 64;
constexpr size_t kNameUnitsPerEntry = 15;
// Bitmap and up-case table entries.
constexpr size_t kTableFirstClusterOffset = 20;
constexpr size_t kTableDataLengthOffset = 24;

size_t entryCount(const std::vector<uint8_t>& set) { return set.size() / kEntrySize; }

// Step 1: the secondary count against the entries present. Strict mode cuts surplus entries.
int checkSecondaryCount(std::vector<uint8_t>& copy, uint32_t secondaryCount, bool lenient) {
  // Three entries give (3 + 255) % 256 = 2 and a lone file entry gives 0. No entries at all give
  // 255, which ends as CHECK_BAD.
  const uint32_t present = static_cast<uint32_t>((entryCount(copy) + 255) % 256);  // entries - 1, mod 256
  if (present == 0) return DirectoryEntryDataControlEx::CHECK_UNUSABLE;
  if (present > kMostSecondaries) return DirectoryEntryDataControlEx::CHECK_BAD;
  if (secondaryCount == present) return DirectoryEntryDataControlEx::CHECK_GOOD;
  // The directory index extends a set as long as name entries follow, so stale ones can trail it.
  // With a count of 2 and 4 present, the copy is cut to 3 entries, and the later steps see only
  // the declared set.
  if (!lenient && secondaryCount > 0 && secondaryCount < present) {
    copy.resize((secondaryCount + 1) * kEntrySize);
    return DirectoryEntryDataControlEx::CHECK_GOOD;
  }
  return DirectoryEntryDataControlEx::CHECK_BAD;
}

// Step 2: a stream extension, then file names, all in the same form (in use or deleted) as the
// file entry.
int checkEntryOrder(const std::vector<uint8_t>& copy) {
  const bool inUse = copy[0] == ENTRY_FILE;
  const uint8_t stream = inUse ? ENTRY_STREAM_EXTENSION : ENTRY_DELETED_STREAM_EXTENSION;
  const uint8_t name = inUse ? ENTRY_FILE_NAME : ENTRY_DELETED_FILE_NAME;
  if (entryCount(copy) < 2 || copy[kStreamOffset] != stream) return DirectoryEntryDataControlEx::CHECK_BAD;
  for (size_t offset = 2 * kEntrySize; offset + kEntrySize <= copy.size(); offset += kEntrySize)
    if (copy[offset] != name) return DirectoryEntryDataControlEx::CHECK_BAD;
  return DirectoryEntryDataControlEx::CHECK_GOOD;
}

uint8_t inUseForm(uint8_t type) {
  switch (type) {
    case ENTRY_DELETED_FILE: return ENTRY_FILE;
    case ENTRY_DELETED_STREAM_EXTENSION: return ENTRY_STREAM_EXTENSION;
    case ENTRY_DELETED_FILE_NAME: return ENTRY_FILE_NAME;
    default: return type;
  }
}

// The entry-set checksum, over the set as it was while in use: a deleted set's type bytes count in
// their in-use form, so a set deleted after it was written still passes.
uint16_t entrySetChecksum(const std::vector<uint8_t>& set) {
  const bool deleted = set[0] != ENTRY_FILE;
  uint16_t sum = 0;
  for (size_t i = 0; i < set.size(); ++i) {
    // The checksum cannot cover its own two bytes.
    if (i == kSetChecksumOffset || i == kSetChecksumOffset + 1) continue;
    const uint8_t byte = deleted && i % kEntrySize == 0 ? inUseForm(set[i]) : set[i];
    // Rotates the 16-bit sum right by one, then adds the byte: 0x0001 becomes 0x8000, and adding
    // 0x05 gives 0x8005. The cast drops any carry.
    sum = static_cast<uint16_t>(((sum >> 1) | ((sum & 1) << 15)) + byte);
  }
  return sum;
}

}  // namespace

uint32_t DirectoryEntryDataControlEx::normalizeEntryType(uint8_t type) {
  // The in-use forms of the known types; each is known in its deleted form too.
  static constexpr uint8_t kKnown[] = {0x81, 0x82, 0x83, 0x85, 0xA0, 0xA1, 0xA2, 0xC0, 0xC1, 0xC2, 0xE0, 0xE1};
  // Only the lookup uses the in-use form. 0x05 is found as 0x85 but returned as 0x05, so callers
  // can still tell a deleted entry; 0x00 becomes 0x80, which is not listed, and counts as unknown.
  const uint8_t inUse = static_cast<uint8_t>(type | kInUseBit);
  return std::find(std::begin(kKnown), std::end(kKnown), inUse) != std::end(kKnown) ? type : kUnknownEntryType;
}

void DirectoryEntryDataControlEx::setData(std::vector<uint8_t> bytes) {
  m_data = std::move(bytes);
  m_entryType = m_data.empty() ? kUnknownEntryType : normalizeEntryType(m_data[0]);
}

void DirectoryEntryDataControlEx::clear() { setData({}); }

bool DirectoryEntryDataControlEx::isFileSet() const { return isType(m_entryType, ENTRY_FILE); }

bool DirectoryEntryDataControlEx::isBitmapOrUpcase() const {
  return isType(m_entryType, ENTRY_ALLOCATION_BITMAP) || isType(m_entryType, ENTRY_UPCASE_TABLE);
}

// The unknown type 0xFF carries this bit too, so the answer has meaning only for a known type.
bool DirectoryEntryDataControlEx::isInUse() const { return (m_entryType & kInUseBit) != 0; }

bool DirectoryEntryDataControlEx::isDirectory() const {
  return isFileSet() && (fileField(kFileAttributesOffset, 2) & kDirectoryAttribute) != 0;
}

uint64_t DirectoryEntryDataControlEx::fileField(size_t offset, size_t width) const {
  return m_data.size() < kEntrySize ? 0 : readLittleEndian(m_data, offset, width);
}

uint64_t DirectoryEntryDataControlEx::streamField(size_t offset, size_t width) const {
  return m_data.size() < 2 * kEntrySize ? 0 : readLittleEndian(m_data, offset, width);
}

uint32_t DirectoryEntryDataControlEx::getFirstCluster() const {
  if (isBitmapOrUpcase()) return static_cast<uint32_t>(fileField(kTableFirstClusterOffset, 4));
  if (isFileSet()) return static_cast<uint32_t>(streamField(kFirstClusterOffset, 4));
  return 0;
}

uint64_t DirectoryEntryDataControlEx::getDataLength() const {
  if (isBitmapOrUpcase()) return fileField(kTableDataLengthOffset, 8);
  if (isFileSet()) return streamField(kDataLengthOffset, 8);
  return 0;
}

// Only the eight DataLength bytes change, lowest first. The stored checksum and ValidDataLength
// stay as they were, so a strict check() after this can fail on either.
void DirectoryEntryDataControlEx::setDataLength(uint64_t length) {
  if (!isFileSet() || m_data.size() < 2 * kEntrySize) return;
  for (size_t i = 0; i < 8; ++i) m_data[kDataLengthOffset + i] = static_cast<uint8_t>(length >> (8 * i));
}

uint64_t DirectoryEntryDataControlEx::getValidDataLength() const {
  return isFileSet() ? streamField(kValidDataLengthOffset, 8) : 0;
}

uint8_t DirectoryEntryDataControlEx::getNameLength() const {
  return isFileSet() ? static_cast<uint8_t>(streamField(kNameLengthOffset, 1)) : 0;
}

// A file set too short for a stream extension reads its flags as 0 and so counts as a FAT chain.
int DirectoryEntryDataControlEx::isFatChain() const {
  return isFileSet() && (streamField(kFlagsOffset, 1) & kNoFatChainFlag) == 0;
}

std::string DirectoryEntryDataControlEx::getLongFileName() const {
  if (!isFileSet() || m_data.size() < 3 * kEntrySize) return {};
  // The name's code units, gathered from the file name entries up to NameLength of them.
  std::u16string name;
  // A NameLength of 20 takes 15 units from the first name entry and 5 from the second. If entries
  // are missing, the name is just shorter.
  const size_t wanted = getNameLength();
  for (size_t entry = kFirstNameEntryOffset; entry + kEntrySize <= m_data.size() && name.size() < wanted;
       entry += kEntrySize) {
    const size_t take = std::min(kNameUnitsPerEntry, wanted - name.size());
    for (size_t unit = 0; unit < take; ++unit) name += static_cast<char16_t>(readU16(m_data, entry + 2 + 2 * unit));
  }
  // Without a NUL, find gives npos and substr keeps the whole name.
  return platform::wideToAnsi(name.substr(0, name.find(u'\0')));
}

std::string DirectoryEntryDataControlEx::getShortFileName() const { return makeShortName(getLongFileName()); }

namespace {

// Removes the characters an 8.3 name cannot hold; true when any was removed.
bool removeInvalidShortNameCharacters(std::string& part) {
  const size_t before = part.size();
  std::erase_if(part, [](char c) { return std::string_view(".\"/\\[]:;=, ").find(c) != std::string_view::npos; });
  return part.size() != before;
}

// Keeps at most `bytes` bytes, never half a character.
void cutToCharacters(std::string& part, size_t bytes) { part.resize(characterBoundaryAtOrBefore(part.c_str(), bytes)); }

}  // namespace

// "my.photo.jpeg" splits at the last dot, loses the inner one and becomes "myphot~1.jpe". The
// suffix is always ~1 and letter case is kept, so different long names can share an alias.
std::string DirectoryEntryDataControlEx::makeShortName(const std::string& longName) {
  // A trailing dot separates no extension, so the dot before it is used: "notes.txt." gives
  // "notes~1.txt". A name that is just "." must not search from dot - 1, which would wrap round.
  size_t dot = longName.rfind('.');
  if (dot != std::string::npos && dot + 1 == longName.size())
    dot = dot == 0 ? std::string::npos : longName.rfind('.', dot - 1);
  std::string base = dot == std::string::npos ? longName : longName.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : longName.substr(dot + 1);

  bool shortened = removeInvalidShortNameCharacters(base);
  // The call stands before the || so that the extension is cleaned even when the base was already
  // shortened.
  shortened = removeInvalidShortNameCharacters(extension) || shortened;
  if (extension.size() > 3) {
    cutToCharacters(extension, 3);
    shortened = true;
  }
  // Six bytes leave room for "~1" within eight. An otherwise unchanged base of 7 or 8 bytes stays
  // whole.
  if (base.size() > 8 || (shortened && base.size() > 6)) {
    cutToCharacters(base, 6);
    shortened = true;
  }
  std::string alias = base;
  if (shortened) alias += "~1";
  if (!extension.empty()) alias += "." + extension;
  return alias;
}

// Strict mode returns the first failing step; lenient mode still needs a secondary entry, a first
// cluster of at least 2 and a nonzero length.
int DirectoryEntryDataControlEx::check(int lenient) {
  std::vector<uint8_t> copy = m_data;
  const uint32_t secondaryCount = isFileSet() ? static_cast<uint32_t>(fileField(kSecondaryCountOffset, 1)) : 0;
  const uint16_t storedChecksum = isFileSet() ? static_cast<uint16_t>(fileField(kSetChecksumOffset, 2)) : 0;

  // Braced initialisers run left to right, which matters here: the first step may trim the copy
  // that the other two examine.
  const int results[] = {
      checkSecondaryCount(copy, secondaryCount, lenient != 0),
      copy.empty() ? CHECK_BAD : checkEntryOrder(copy),
      copy.empty() || entrySetChecksum(copy) != storedChecksum ? CHECK_BAD : CHECK_GOOD,
  };
  for (int result : results) {
    // Lenient mode ignores every bad result; only a set without secondaries is unusable.
    if (result == CHECK_UNUSABLE || (result == CHECK_BAD && !lenient)) return result;
  }
  // These getters read the untrimmed m_data. That gives the same values, because trimming keeps at
  // least the file entry and its stream extension.
  if (getFirstCluster() < 2) return CHECK_UNUSABLE;
  const uint64_t dataLength = getDataLength();
  if (dataLength == 0) return CHECK_UNUSABLE;
  if (dataLength != getValidDataLength() && !lenient) return CHECK_BAD;
  setData(std::move(copy));
  return CHECK_GOOD;
}
