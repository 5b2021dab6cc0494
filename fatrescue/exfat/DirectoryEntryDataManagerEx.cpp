/*
 * Locates the entries in a directory's raw bytes and copies them out on request. setData replaces
 * the buffer and rebuilds the index at once, because the index holds byte offsets that fit only
 * the buffer they were built from. The getters clear their output first, so a failed call leaves
 * it empty instead of holding the previous entry.
 */
#include "fatrescue/exfat/DirectoryEntryDataManagerEx.h"

#include "fatrescue/exfat/ExFATEntryTypes.h"

using namespace exfat;

void DirectoryEntryDataManagerEx::setData(uint32_t, uint32_t, std::vector<uint8_t> bytes) {
  m_data = std::move(bytes);
  buildEntrySetIndex();
  // Set for empty bytes too, so being loaded does not mean that any entry was found.
  m_loaded = 1;
}

int DirectoryEntryDataManagerEx::isRootDirectory() const {
  bool bitmap = false;
  bool upcase = false;
  for (size_t offset = 0; offset + kEntrySize <= m_data.size(); offset += kEntrySize) {
    bitmap = bitmap || isType(m_data[offset], ENTRY_ALLOCATION_BITMAP);
    upcase = upcase || isType(m_data[offset], ENTRY_UPCASE_TABLE);
    if (bitmap && upcase) return 1;
  }
  return 0;
}

int DirectoryEntryDataManagerEx::buildEntrySetIndex() {
  m_entrySets.clear();
  m_bitmapOffset = m_upcaseOffset = 0;
  m_hasBitmap = m_hasUpcase = 0;
  if (m_data.empty()) return 0;
  // Division drops an incomplete entry at the end of the buffer.
  const size_t entries = m_data.size() / kEntrySize;
  auto typeAt = [this](size_t entry) { return m_data[entry * kEntrySize]; };
  for (size_t entry = 0; entry < entries;) {
    const uint8_t type = typeAt(entry);
    if (isType(type, ENTRY_ALLOCATION_BITMAP) && !m_hasBitmap) {
      m_bitmapOffset = static_cast<uint32_t>(entry * kEntrySize);
      m_hasBitmap = 1;
    } else if (isType(type, ENTRY_UPCASE_TABLE) && !m_hasUpcase) {
      m_upcaseOffset = static_cast<uint32_t>(entry * kEntrySize);
      m_hasUpcase = 1;
    } else if (isType(type, ENTRY_FILE)) {
      // The set runs on over one stream extension and then file name entries, in either form.
      size_t run = 0;
      // The stream extension is accepted only directly after the file entry. File, stream, name,
      // name gives run 3 and a count of 4; a file entry followed by anything else becomes a set of
      // 1, which check() calls unusable.
      while (run < kMostSecondaries && entry + 1 + run < entries &&
             isType(typeAt(entry + 1 + run), run == 0 ? ENTRY_STREAM_EXTENSION : ENTRY_FILE_NAME))
        ++run;
      m_entrySets.push_back({static_cast<uint32_t>(m_entrySets.size()), static_cast<uint32_t>(entry * kEntrySize),
                             static_cast<uint32_t>(1 + run)});
      entry += 1 + run;
      continue;
    }
    ++entry;
  }
  return 1;
}

int DirectoryEntryDataManagerEx::copyEntries(uint32_t offset, uint32_t count, DirectoryEntryDataControlEx& out) const {
  // Computed in 64 bits so that a large offset or count cannot wrap and pass the bounds test.
  const uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * kEntrySize;
  if (end > m_data.size()) return 0;
  out.setData(std::vector<uint8_t>(m_data.begin() + offset, m_data.begin() + static_cast<ptrdiff_t>(end)));
  return 1;
}

int DirectoryEntryDataManagerEx::getEntrySet(uint32_t index, DirectoryEntryDataControlEx& out) const {
  out.clear();
  if (index >= m_entrySets.size()) return 0;
  const ENTRY_SET_INFO& set = m_entrySets[index];
  return copyEntries(set.offset, set.count, out);
}

int DirectoryEntryDataManagerEx::getAllocationBitmapEntry(DirectoryEntryDataControlEx& out) const {
  out.clear();
  return m_hasBitmap ? copyEntries(m_bitmapOffset, 1, out) : 0;
}

int DirectoryEntryDataManagerEx::getUpcaseTableEntry(DirectoryEntryDataControlEx& out) const {
  out.clear();
  return m_hasUpcase ? copyEntries(m_upcaseOffset, 1, out) : 0;
}
