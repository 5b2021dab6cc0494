/*
 * Adding folds the spans that overlap or touch the new run into one, and a query walks the spans
 * to collect the gaps; both find their first span by binary search, which relies on the sorted
 * order that add keeps.
 */
#include "controller/SectorRunSet.h"

#include <algorithm>

namespace {

// The first span that ends at or after the sector: the first that may touch a run from there.
std::vector<SectorSpan>::const_iterator firstReaching(const std::vector<SectorSpan>& spans, uint64_t sector) {
  return std::lower_bound(spans.begin(), spans.end(), sector,
                          [](const SectorSpan& span, uint64_t at) { return span.end < at; });
}

}  // namespace

void SectorRunSet::add(uint64_t first, uint64_t count) {
  if (count == 0) return;
  SectorSpan merged{first, first + count};
  const auto from = firstReaching(m_spans, merged.first);
  auto to = from;
  // With {0,10} held, add(10, 5) starts at that span, since its end 10 is not below 10, and leaves
  // {0,15}.
  for (; to != m_spans.end() && to->first <= merged.end; ++to) {
    merged.first = std::min(merged.first, to->first);
    merged.end = std::max(merged.end, to->end);
  }
  const auto at = m_spans.erase(from, to);
  m_spans.insert(at, merged);
}

std::vector<SectorSpan> SectorRunSet::missing(uint64_t first, uint64_t count) const {
  std::vector<SectorSpan> parts;
  const uint64_t end = first + count;
  uint64_t cursor = first;
  // Searching from first + 1 passes over a span that ends exactly at first. With {0,10} and
  // {20,30} held, missing(5, 20) gives {10,20}.
  for (auto span = firstReaching(m_spans, first + 1); span != m_spans.end() && span->first < end; ++span) {
    if (span->first > cursor) parts.push_back({cursor, span->first});
    cursor = std::max(cursor, span->end);
  }
  if (cursor < end) parts.push_back({cursor, end});
  return parts;
}
