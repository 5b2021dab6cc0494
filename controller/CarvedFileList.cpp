/*
 * Records enter through append, and their clusters reach the bitmap only once they are ready,
 * either there or later in publish, so sharesCluster knows nothing of a record still in work. Each
 * public method takes the lock itself.
 */
#include "controller/CarvedFileList.h"

void CarvedFileList::reset(uint32_t clusterCount) {
  // Built before the lock is taken: if this throws, the old list and bitmap stay as they were.
  ClusterBitmap carved(clusterCount);
  std::lock_guard<std::mutex> guard(m_mutex);
  m_records.clear();
  m_carvedClusters = std::move(carved);
}

void CarvedFileList::append(const std::shared_ptr<ARCHIVE_FILE_INFO>& record) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_records.push_back(record);
  if (record->isReady()) countClusters(*record);
}

void CarvedFileList::publish(ARCHIVE_FILE_INFO& record) {
  std::lock_guard<std::mutex> guard(m_mutex);
  record.publish();
  countClusters(record);
}

ArchiveFileVector CarvedFileList::snapshot() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_records;
}

size_t CarvedFileList::size() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_records.size();
}

int CarvedFileList::sharesCluster(const ClusterList& clusters) const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_carvedClusters.anySet(clusters) ? 1 : 0;
}

// Takes no lock, because both callers already hold m_mutex, which is not recursive.
void CarvedFileList::countClusters(const ARCHIVE_FILE_INFO& record) {
  if (!record.clusterList) return;
  for (const uint32_t cluster : *record.clusterList) m_carvedClusters.set(cluster);
}
