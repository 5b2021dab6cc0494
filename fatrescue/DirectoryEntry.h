#pragma once
// FAT directory entries as the analysis reads them: a buffer of directory sectors read from the card,
// a view of one 32-byte entry in it, and the long name that long-name entries build up.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t kDirectoryEntryBytes = 32;
constexpr unsigned char kDeletedMark = 0xE5;
// A name whose first byte really is 0xE5 stores 0x05 there.
constexpr unsigned char kStandsForDeletedMark = 0x05;

// The 8.3 name of an entry as text: base and extension without trailing blanks.
struct ShortName {
  std::string base;
  std::string extension;

  // "BASE.EXT", or the base alone without extension.
  std::string text() const { return extension.empty() ? base : base + "." + extension; }
};

// One 32-byte directory entry; the bytes belong to a directory buffer, which the view may change
// (name repairs are made in memory only).
class DirectoryEntryDataControl {
 public:
  explicit DirectoryEntryDataControl(unsigned char* entry) : m_entry(entry) {}

  unsigned char* bytes() const { return m_entry; }
  uint8_t attributes() const { return m_entry[11]; }
  bool isLongNameEntry() const { return (attributes() & 0x0F) == 0x0F; }
  bool isVolumeLabelOrDirectory() const { return (attributes() & 0x18) != 0; }
  bool isDirectory() const { return (attributes() & 0x10) != 0; }
  bool isDeleted() const { return m_entry[0] == kDeletedMark; }
  // FAT32 volumes keep the high half of the cluster number in the entry; FAT12/16 keep junk there.
  uint32_t getFirstCluster(bool fat32) const;
  uint32_t getFileSize() const;
  // "." or ".." with a blank extension.
  bool isDotEntry() const;
  bool isDotDotEntry() const;
  // The name as the PC shows it: a first byte 0xE5 reads 'E', every 0x05 reads 0xE5.
  ShortName getShortName() const;
  // The name for the long-name checksum, with the first byte of a deleted entry replaced.
  std::array<unsigned char, 11> checksumName(unsigned char deletedFirstByte) const;
  // Makes the name one the PC can create: the base goes when the extension alone names the file,
  // else the extension goes, else the file becomes ".DAT". A deleted entry stays marked deleted.
  void repairName();

 private:
  unsigned char* m_entry;
};

// A buffer of directory sectors read from the card: one cluster, or a FAT12/16 root directory.
class DirectoryEntryDataManager {
 public:
  DirectoryEntryDataManager(uint32_t unitSize, uint32_t unitCount);
  DirectoryEntryDataManager(uint32_t unitSize, uint32_t unitCount, const unsigned char* bytes);
  virtual ~DirectoryEntryDataManager();

  uint32_t getUnitSize() const { return m_unitSize; }
  uint32_t getUnitCount() const { return m_unitCount; }
  unsigned char* data() { return m_buffer.data(); }
  uint32_t byteCount() const { return static_cast<uint32_t>(m_buffer.size()); }
  uint32_t getEntryCount() const { return byteCount() / kDirectoryEntryBytes; }
  DirectoryEntryDataControl entry(uint32_t i) { return DirectoryEntryDataControl(data() + i * kDirectoryEntryBytes); }
  std::shared_ptr<DirectoryEntryDataManager> clone() const;

 private:
  uint32_t m_unitSize;
  uint32_t m_unitCount;
  std::vector<unsigned char> m_buffer;
};

using DirectoryList = std::vector<std::shared_ptr<DirectoryEntryDataManager>>;

// The checksum of an 8.3 name that its long-name entries carry.
uint8_t shortNameChecksum(const std::array<unsigned char, 11>& name);

// The long name that long-name entries build up, stored last part first on the card.
class LongFileName {
 public:
  static constexpr size_t kCapacity = 260;
  static constexpr size_t kCharactersPerEntry = 13;

  void clear();
  // Puts the entry's characters in front; an entry of another checksum starts a new name.
  void prepend(const DirectoryEntryDataControl& entry);
  bool empty() const { return m_name[0] == 0; }
  uint8_t checksum() const { return m_checksum; }
  // The name in the 8-bit code page, up to its first NUL.
  std::string ansi() const;

 private:
  std::array<char16_t, kCapacity> m_name{};
  uint8_t m_checksum = 0;
};
