#pragma once
// The raw bytes of one exFAT directory (its clusters back to back) with an index of what they hold:
// the first allocation bitmap entry, the first up-case table entry and every file entry set, in use
// or deleted, also past the end-of-directory marker. Only reads; bad data gives an empty index.
#include <cstdint>
#include <vector>

#include "fatrescue/exfat/DirectoryEntryDataControlEx.h"

struct ENTRY_SET_INFO {
  uint32_t index;   // sequence number of the set in the buffer, from 0
  uint32_t offset;  // byte offset of its file entry
  uint32_t count;   // entries in the set: the file entry and its secondaries
};

class DirectoryEntryDataManagerEx {
 public:
  DirectoryEntryDataManagerEx() = default;

  // The two sizes say how the bytes were read; the index needs only the bytes.
  void setData(uint32_t unitCount, uint32_t unitSize, std::vector<uint8_t> bytes);
  int isLoaded() const { return m_loaded; }
  const std::vector<uint8_t>& getData() const { return m_data; }

  int isRootDirectory() const;
  int buildEntrySetIndex();
  int getEntrySet(uint32_t index, DirectoryEntryDataControlEx& out) const;
  int getAllocationBitmapEntry(DirectoryEntryDataControlEx& out) const;
  int getUpcaseTableEntry(DirectoryEntryDataControlEx& out) const;

 private:
  int copyEntries(uint32_t offset, uint32_t count, DirectoryEntryDataControlEx& out) const;

  uint32_t m_bitmapOffset = 0;
  int m_hasBitmap = 0;
  uint32_t m_upcaseOffset = 0;
  int m_hasUpcase = 0;
  std::vector<ENTRY_SET_INFO> m_entrySets;  // in index order
  std::vector<uint8_t> m_data;
  int m_loaded = 0;
};
