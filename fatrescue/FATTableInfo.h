#pragma once
// The FAT copies of a volume with its cluster geometry and a skip table: one flag per cluster that
// says it is already accounted for (a directory, a listed file, a bad cluster, a carved file).
#include <cstdint>
#include <memory>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"
#include "fatrescue/FATData.h"

enum GET_FATDATA : int {
  GET_FATDATA_FIRST_VALID = 0,
  GET_FATDATA_SECOND_VALID = 1,
};

// The copy that the rule selects from a list of FAT copies; empty when there are none.
std::shared_ptr<FATData> selectFATData(const FATDataVector& copies, GET_FATDATA which);

class FATTableInfo {
 public:
  FATTableInfo(const std::shared_ptr<FATDataVector>& fatCopies, uint64_t dataStartLBA, uint32_t sectorsPerCluster,
               uint32_t bytesPerSector);
  FATTableInfo(const FATTableInfo& other);
  FATTableInfo& operator=(const FATTableInfo&) = delete;
  virtual ~FATTableInfo();

  std::shared_ptr<FATData> getFATData(GET_FATDATA which) const;
  uint64_t convertClusterToLBA(uint32_t cluster) const;
  uint32_t convertLBAToCluster(uint64_t lba) const;
  int isSkipAnalyzeCluster(uint32_t cluster) const;
  int isSkipAnalyzeCluster(const ClusterList& clusters) const;
  uint32_t getSectorPerCluster() const { return m_sectorsPerCluster; }
  uint32_t getBytesPerSector() const { return m_bytesPerSector; }
  uint64_t getDataStartLBA() const { return m_dataStartLBA; }
  // The analysis may find cluster 2 elsewhere after it built the table.
  void setDataStartLBA(uint64_t lba) { m_dataStartLBA = lba; }
  void GetFATSkipTable(std::vector<uint8_t>& flags) const;
  void SetFATSkipTable(const ClusterList& clusters, int flag);
  void SetFATSkipTable(uint32_t cluster, int flag);
  uint32_t getFATNumberOfIndex() const { return m_entryCount; }

 private:
  void shareCopies(const FATDataVector& source);

  std::shared_ptr<FATDataVector> m_fatCopies;
  uint64_t m_dataStartLBA;
  uint32_t m_sectorsPerCluster;
  uint32_t m_bytesPerSector;
  std::vector<uint8_t> m_skipTable;
  uint32_t m_entryCount = 0;
};
