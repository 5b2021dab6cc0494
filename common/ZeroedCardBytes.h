#pragma once
// The card's bytes that operator-mode saves have overwritten with zeros, as byte ranges counted from
// the card's first byte. A file whose bytes lie among them can no longer be saved as it was.
#include <cstdint>
#include <map>

class ZeroedCardBytes {
 public:
  void add(uint64_t first, uint64_t length);
  bool overlaps(uint64_t first, uint64_t length) const;
  void clear() { m_ranges.clear(); }

 private:
  std::map<uint64_t, uint64_t> m_ranges;  // first byte -> end, apart and in order
};
