#pragma once
// One bit per cluster number, with searches that step over whole words, so that finding the next
// set or clear bit costs little however long the stretch between them.
#include <cstdint>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"

class ClusterBitmap {
 public:
  explicit ClusterBitmap(uint32_t size = 0);

  uint32_t size() const { return m_size; }
  // Clusters at or beyond the size are never set: setting one does nothing.
  bool test(uint32_t cluster) const;
  void set(uint32_t cluster);
  bool anySet(const ClusterList& clusters) const;

  // The first clear (set) cluster in [from, end), or end when there is none; end is at most size().
  uint32_t nextClear(uint32_t from, uint32_t end) const;
  uint32_t nextSet(uint32_t from, uint32_t end) const;

 private:
  uint32_t next(uint32_t from, uint32_t end, bool wanted) const;

  std::vector<uint64_t> m_words;
  uint32_t m_size;
};
