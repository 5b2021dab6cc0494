/*
 * Selects which FAT copy to trust, converts between clusters and sectors, and keeps one byte per
 * cluster for what is already accounted for. Both constructors go through shareCopies, which takes
 * the entry count from the copy that the first-valid rule selects; the skip table follows that
 * count.
 */
#include "fatrescue/FATTableInfo.h"

#include <new>

#include "common/QzException.h"
#include "platform/ErrorCodes.h"

std::shared_ptr<FATData> selectFATData(const FATDataVector& copies, GET_FATDATA which) {
  if (copies.empty()) return nullptr;
  size_t firstValid = copies.size();
  for (size_t i = 0; i < copies.size(); ++i) {
    if (copies[i]->isValid()) {
      firstValid = i;
      break;
    }
  }
  // With no valid copy the last one is answered, so a null result means only that the list was
  // empty.
  if (firstValid == copies.size()) return copies.back();
  if (which == GET_FATDATA_FIRST_VALID) return copies[firstValid];
  // Of the copies valid, invalid, valid this finds index 2. Of valid, invalid it finds none, and
  // the last copy stands in although it is not valid; a single copy answers both selections.
  for (size_t i = firstValid + 1; i < copies.size(); ++i)
    if (copies[i]->isValid()) return copies[i];
  return copies.back();
}

FATTableInfo::FATTableInfo(const std::shared_ptr<FATDataVector>& fatCopies, uint64_t dataStartLBA,
                           uint32_t sectorsPerCluster, uint32_t bytesPerSector)
    : m_dataStartLBA(dataStartLBA), m_sectorsPerCluster(sectorsPerCluster), m_bytesPerSector(bytesPerSector) {
  try {
    shareCopies(fatCopies ? *fatCopies : FATDataVector{});
    m_skipTable.assign(m_entryCount, 0);
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 58);
  }
}

FATTableInfo::FATTableInfo(const FATTableInfo& other)
    : m_dataStartLBA(other.m_dataStartLBA),
      m_sectorsPerCluster(other.m_sectorsPerCluster),
      m_bytesPerSector(other.m_bytesPerSector) {
  try {
    shareCopies(*other.m_fatCopies);
    m_skipTable = other.m_skipTable;
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 85);
  }
}

FATTableInfo::~FATTableInfo() = default;

// The decoded entries never change, so the copies share them; each copy has its own cancel flag.
void FATTableInfo::shareCopies(const FATDataVector& source) {
  m_fatCopies = std::make_shared<FATDataVector>();
  for (const auto& copy : source) m_fatCopies->push_back(std::make_shared<FATData>(*copy));
  const auto first = selectFATData(*m_fatCopies, GET_FATDATA_FIRST_VALID);
  // Without copies the count is 0, and isSkipAnalyzeCluster then reports every cluster as skipped.
  m_entryCount = first ? first->getCount() : 0;
}

std::shared_ptr<FATData> FATTableInfo::getFATData(GET_FATDATA which) const { return selectFATData(*m_fatCopies, which); }

uint64_t FATTableInfo::convertClusterToLBA(uint32_t cluster) const {
  // Cluster numbers start at 2, so 0 and 1 have no sector. With the data at 8192 and 64 sectors
  // per cluster, cluster 5 lies at 3 x 64 + 8192 = 8384.
  if (cluster < 2) return 0;
  return static_cast<uint64_t>(cluster - 2) * m_sectorsPerCluster + m_dataStartLBA;
}

uint32_t FATTableInfo::convertLBAToCluster(uint64_t lba) const {
  // Answering 0, which is no data cluster, also keeps a zero cluster size from becoming a division
  // by zero.
  if (lba < m_dataStartLBA || m_sectorsPerCluster == 0) return 0;
  return static_cast<uint32_t>((lba - m_dataStartLBA) / m_sectorsPerCluster + 2);
}

int FATTableInfo::isSkipAnalyzeCluster(uint32_t cluster) const {
  // A cluster beyond the table counts as skipped, which also keeps the index inside the vector.
  return cluster >= m_entryCount || m_skipTable[cluster] != 0;
}

int FATTableInfo::isSkipAnalyzeCluster(const ClusterList& clusters) const {
  // An empty list counts as skipped, and one flagged cluster is enough to skip a whole list.
  if (clusters.empty()) return 1;
  for (uint32_t cluster : clusters)
    if (isSkipAnalyzeCluster(cluster)) return 1;
  return 0;
}

void FATTableInfo::GetFATSkipTable(std::vector<uint8_t>& flags) const { flags = m_skipTable; }

void FATTableInfo::SetFATSkipTable(const ClusterList& clusters, int flag) {
  for (uint32_t cluster : clusters) SetFATSkipTable(cluster, flag);
}

void FATTableInfo::SetFATSkipTable(uint32_t cluster, int flag) {
  if (cluster < m_skipTable.size()) m_skipTable[cluster] = flag != 0;
}
