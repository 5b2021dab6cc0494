#pragma once
// The skip table of the carving's FAT copy mirrored in a bitmap, so that runs of clusters that are
// still free are found without testing cluster by cluster. Flags set here go to both.
#include <cstdint>
#include <memory>

#include "controller/ClusterBitmap.h"

class FATTableInfo;

class SkipClusterMap {
 public:
  explicit SkipClusterMap(std::shared_ptr<FATTableInfo> table);

  // Clusters beyond the table count as flagged, as the table itself answers for them.
  bool isSkipped(uint32_t cluster) const;
  // The first free (flagged) cluster in [from, end), or end when there is none.
  uint32_t nextFree(uint32_t from, uint32_t end) const;
  uint32_t nextSkipped(uint32_t from, uint32_t end) const;

  void flag(const ClusterList& clusters);

 private:
  std::shared_ptr<FATTableInfo> m_table;
  ClusterBitmap m_flags;
};
