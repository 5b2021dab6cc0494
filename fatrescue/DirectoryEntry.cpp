/*
 * Decodes and repairs FAT directory entries and assembles long file names. Repairs change the
 * entry's own bytes, while names are handed out as decoded copies. Long-name pieces carry the
 * checksum of their short name, and a piece with a different checksum starts a new long name.
 */
#include "fatrescue/DirectoryEntry.h"

#include <algorithm>
#include <cstring>

#include "common/LittleEndian.h"
#include "fatrescue/FileNameRule.h"
#include "platform/CodePage.h"

namespace {

constexpr size_t kBaseBytes = 8;
constexpr size_t kExtensionBytes = 3;

// Text of a blank-padded name field: up to its first NUL, trailing blanks removed.
std::string fieldText(const unsigned char* field, size_t length) {
  const auto* end = static_cast<const unsigned char*>(std::memchr(field, 0, length));
  std::string text(reinterpret_cast<const char*>(field), end ? static_cast<size_t>(end - field) : length);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool fieldIs(const unsigned char* entry, const char (&name)[12]) { return std::memcmp(entry, name, 11) == 0; }

}  // namespace

uint32_t DirectoryEntryDataControl::getFirstCluster(bool fat32) const {
  const uint32_t low = readLE16(m_entry + 26);
  // The high half at offset 20 counts only on FAT32: high 1 and low 2 give cluster 65,538 there,
  // but 2 on FAT12/16.
  return fat32 ? static_cast<uint32_t>(readLE16(m_entry + 20)) << 16 | low : low;
}

uint32_t DirectoryEntryDataControl::getFileSize() const {
  return readLE16(m_entry + 28) | static_cast<uint32_t>(readLE16(m_entry + 30)) << 16;
}

bool DirectoryEntryDataControl::isDotEntry() const { return fieldIs(m_entry, ".          "); }
bool DirectoryEntryDataControl::isDotDotEntry() const { return fieldIs(m_entry, "..         "); }

ShortName DirectoryEntryDataControl::getShortName() const {
  ShortName name{fieldText(m_entry, kBaseBytes), fieldText(m_entry + kBaseBytes, kExtensionBytes)};
  if (!name.base.empty() && static_cast<unsigned char>(name.base[0]) == kDeletedMark) name.base[0] = 'E';
  for (std::string* part : {&name.base, &name.extension})
    std::replace(part->begin(), part->end(), static_cast<char>(kStandsForDeletedMark), static_cast<char>(kDeletedMark));
  return name;
}

std::array<unsigned char, 11> DirectoryEntryDataControl::checksumName(unsigned char deletedFirstByte) const {
  std::array<unsigned char, 11> name;
  std::memcpy(name.data(), m_entry, name.size());
  // Deletion overwrote the first character, so the caller supplies a candidate for it. Padding
  // blanks stay, as the checksum covers all eleven bytes.
  if (isDeleted()) name[0] = deletedFirstByte;
  return name;
}

void DirectoryEntryDataControl::repairName() {
  // Both are taken before any write, because the writes below change the bytes they are decoded
  // from.
  const bool deleted = isDeleted();
  const ShortName name = getShortName();
  unsigned char* base = m_entry;
  unsigned char* extension = m_entry + kBaseBytes;
  // A usable extension is kept and the base cleared; failing that, a usable base is kept without
  // extension; with neither, the extension becomes DAT.
  bool keepBase = true;
  if (!name.extension.empty() && isCreatableFileName("dummy." + name.extension)) {
    keepBase = false;
  } else if (isCreatableFileName(name.base)) {
    std::memset(extension, 0, kExtensionBytes);
  } else {
    keepBase = false;
    std::memcpy(extension, "DAT", kExtensionBytes);
  }
  if (!keepBase || deleted) {
    std::memset(base, 0, kBaseBytes);
    if (keepBase) std::memcpy(base, name.base.data(), std::min(name.base.size(), kBaseBytes));
  }
  if (deleted) base[0] = kDeletedMark;  // stays recognisable as deleted
}

DirectoryEntryDataManager::DirectoryEntryDataManager(uint32_t unitSize, uint32_t unitCount)
    : m_unitSize(unitSize), m_unitCount(unitCount), m_buffer(static_cast<size_t>(unitSize) * unitCount, 0) {}

DirectoryEntryDataManager::DirectoryEntryDataManager(uint32_t unitSize, uint32_t unitCount, const unsigned char* bytes)
    : m_unitSize(unitSize), m_unitCount(unitCount), m_buffer(bytes, bytes + static_cast<size_t>(unitSize) * unitCount) {}

DirectoryEntryDataManager::~DirectoryEntryDataManager() = default;

std::shared_ptr<DirectoryEntryDataManager> DirectoryEntryDataManager::clone() const {
  return std::make_shared<DirectoryEntryDataManager>(m_unitSize, m_unitCount, m_buffer.data());
}

uint8_t shortNameChecksum(const std::array<unsigned char, 11>& name) {
  uint8_t sum = 0;
  // Rotates the sum right by one bit, then adds the byte modulo 256: 'A' gives 0x41, and 'B' after
  // it 0x80 + 0x20 + 0x42 = 0xE2.
  for (unsigned char byte : name) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + byte);
  return sum;
}

void LongFileName::clear() {
  m_name.fill(0);
  m_checksum = 0;
}

// Long-name entries are stored with the name's last piece first, so each piece goes in front of
// those before it: "t.txt", then "holiday repor", give "holiday report.txt". The shift runs
// backward because the ranges overlap, and it never writes the last slot, which keeps its
// terminating zero.
void LongFileName::prepend(const DirectoryEntryDataControl& entry) {
  const unsigned char* bytes = entry.bytes();
  const uint8_t checksum = bytes[13];
  if (checksum != m_checksum) clear();
  std::copy_backward(m_name.begin(), m_name.begin() + (kCapacity - kCharactersPerEntry - 1),
                     m_name.begin() + (kCapacity - 1));
  // Name1 at 1 (five characters), Name2 at 14 (six), Name3 at 28 (two).
  static constexpr std::array<std::pair<int, int>, 3> kParts = {{{1, 5}, {14, 6}, {28, 2}}};
  size_t at = 0;
  for (const auto& [offset, characters] : kParts)
    for (int i = 0; i < characters; ++i) m_name[at++] = static_cast<char16_t>(readLE16(bytes + offset + 2 * i));
  m_checksum = checksum;
}

std::string LongFileName::ansi() const {
  // Stopping at the first NUL leaves out the filler that follows a short last piece.
  const auto end = std::find(m_name.begin(), m_name.end(), u'\0');
  return platform::wideToAnsi(std::u16string_view(m_name.data(), static_cast<size_t>(end - m_name.begin())));
}
