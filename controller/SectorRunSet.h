#pragma once
// A set of card sectors kept as sorted runs that neither overlap nor touch: runs added one after
// another merge into one, so that the sectors a scan read in order take a few runs only.
#include <cstdint>
#include <vector>

// The sectors from first up to, not including, end.
struct SectorSpan {
  uint64_t first;
  uint64_t end;
  bool operator==(const SectorSpan&) const = default;
};

class SectorRunSet {
 public:
  void add(uint64_t first, uint64_t count);
  // The parts of the count sectors from first on that are not in the set, in order.
  std::vector<SectorSpan> missing(uint64_t first, uint64_t count) const;
  const std::vector<SectorSpan>& spans() const { return m_spans; }

 private:
  std::vector<SectorSpan> m_spans;
};
