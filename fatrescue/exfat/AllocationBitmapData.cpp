/*
 * Tests clusters against the bitmap; one out of range or beyond its bytes counts as unallocated.
 */
#include "fatrescue/exfat/AllocationBitmapData.h"

#include <algorithm>

AllocationBitmapData::~AllocationBitmapData() = default;

bool AllocationBitmapData::isAllocatedCluster(uint32_t cluster) const {
  if (cluster < 2 || cluster > m_lastCluster) return false;
  const uint32_t bit = cluster - 2;
  return bit / 8 < m_bitmap.size() && (m_bitmap[bit / 8] >> (bit % 8) & 1) != 0;
}

int AllocationBitmapData::isAllocatedClusters(const ClusterList& clusters) const {
  // std::all_of is true for an empty range, so an empty list is answered first.
  if (clusters.empty()) return 0;
  return std::all_of(clusters.begin(), clusters.end(), [this](uint32_t c) { return isAllocatedCluster(c); });
}
