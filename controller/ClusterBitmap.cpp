/*
 * Keeps cluster n in bit n % 64 of word n / 64, with one private scan behind both searches that
 * inverts each word when a clear bit is wanted.
 */
#include "controller/ClusterBitmap.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t kWordBits = 64;

// Rounds up: 64 clusters need one word, 65 need two.
size_t wordsFor(uint64_t bits) { return static_cast<size_t>((bits + kWordBits - 1) / kWordBits); }

}  // namespace

ClusterBitmap::ClusterBitmap(uint32_t size) : m_words(wordsFor(size)), m_size(size) {}

bool ClusterBitmap::test(uint32_t cluster) const {
  return cluster < m_size && (m_words[cluster / kWordBits] >> (cluster % kWordBits) & 1) != 0;
}

void ClusterBitmap::set(uint32_t cluster) {
  if (cluster < m_size) m_words[cluster / kWordBits] |= uint64_t{1} << (cluster % kWordBits);
}

bool ClusterBitmap::anySet(const ClusterList& clusters) const {
  return std::any_of(clusters.begin(), clusters.end(), [this](uint32_t cluster) { return test(cluster); });
}

uint32_t ClusterBitmap::nextClear(uint32_t from, uint32_t end) const { return next(from, end, false); }
uint32_t ClusterBitmap::nextSet(uint32_t from, uint32_t end) const { return next(from, end, true); }

uint32_t ClusterBitmap::next(uint32_t from, uint32_t end, bool wanted) const {
  end = std::min(end, m_size);
  for (uint64_t cluster = from; cluster < end; cluster = (cluster / kWordBits + 1) * kWordBits) {
    const uint64_t word = wanted ? m_words[cluster / kWordBits] : ~m_words[cluster / kWordBits];
    // The shift drops the bits before cluster: from 70, with 75 the next match, it leaves a
    // trailing zero count of 5.
    const uint64_t ahead = word >> (cluster % kWordBits);
    // A match in the last word can lie beyond end, so the result is capped there.
    if (ahead != 0) return static_cast<uint32_t>(std::min<uint64_t>(end, cluster + std::countr_zero(ahead)));
  }
  return end;
}
