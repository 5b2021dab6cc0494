#include "common/ZeroedCardBytes.h"

#include <algorithm>
#include <iterator>

namespace {

// A range that a lying record puts at the end of the numbers ends there.
uint64_t endOf(uint64_t first, uint64_t length) { return length > UINT64_MAX - first ? UINT64_MAX : first + length; }

}  // namespace

void ZeroedCardBytes::add(uint64_t first, uint64_t length) {
  if (length == 0) return;
  uint64_t end = endOf(first, length);
  // The ranges this one touches or overlaps are merged into it.
  auto at = m_ranges.upper_bound(first);
  if (at != m_ranges.begin() && std::prev(at)->second >= first) --at;
  while (at != m_ranges.end() && at->first <= end) {
    first = std::min(first, at->first);
    end = std::max(end, at->second);
    at = m_ranges.erase(at);
  }
  m_ranges.emplace(first, end);
}

bool ZeroedCardBytes::overlaps(uint64_t first, uint64_t length) const {
  if (length == 0) return false;
  const auto after = m_ranges.lower_bound(endOf(first, length));  // the first range that begins past the end
  return after != m_ranges.begin() && std::prev(after)->second > first;
}
