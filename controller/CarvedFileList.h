#pragma once
// The carving engine's found files. The carving worker appends to the list while the controller
// reads it on the GUI thread, so one lock guards the list together with a bitmap of the clusters
// that its ready records hold; a reader gets a copy of the pointers, never the growing vector.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "controller/ClusterBitmap.h"
#include "fatrescue/ArchiveFileInfo.h"

class CarvedFileList {
 public:
  // Empties the list; clusterCount bounds the cluster numbers the bitmap keeps.
  void reset(uint32_t clusterCount);
  // The record is complete; when it is ready already, its clusters count as carved from now on.
  void append(const std::shared_ptr<ARCHIVE_FILE_INFO>& record);
  // Marks a listed record ready.
  void publish(ARCHIVE_FILE_INFO& record);

  ArchiveFileVector snapshot() const;
  size_t size() const;
  // 1 when a ready record holds one of the clusters.
  int sharesCluster(const ClusterList& clusters) const;

 private:
  void countClusters(const ARCHIVE_FILE_INFO& record);

  mutable std::mutex m_mutex;
  ArchiveFileVector m_records;
  ClusterBitmap m_carvedClusters;
};
