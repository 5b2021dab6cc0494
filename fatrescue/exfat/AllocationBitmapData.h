#pragma once
// The exFAT allocation bitmap: bit (c - 2) % 8 of byte (c - 2) / 8 is set while cluster c is
// allocated. Only reads.
#include <cstdint>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"

class AllocationBitmapData {
 public:
  AllocationBitmapData() = default;
  virtual ~AllocationBitmapData();

  // The bitmap as read: whole clusters, so it may be longer than the bitmap's DataLength.
  void setBitmap(std::vector<uint8_t> bytes) { m_bitmap = std::move(bytes); }
  const std::vector<uint8_t>& getBitmap() const { return m_bitmap; }
  // The highest cluster a test accepts: the last readable one.
  void setLastCluster(uint32_t cluster) { m_lastCluster = cluster; }
  uint32_t getLastCluster() const { return m_lastCluster; }

  // 2 <= cluster <= last cluster, inside the bitmap, and its bit set.
  bool isAllocatedCluster(uint32_t cluster) const;
  // 1 when every listed cluster is allocated; 0 for an empty list.
  int isAllocatedClusters(const ClusterList& clusters) const;

 private:
  std::vector<uint8_t> m_bitmap;
  uint32_t m_lastCluster = 0;
};
