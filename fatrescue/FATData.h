#pragma once
// One decoded copy of a file allocation table (FAT12, FAT16, FAT32 or exFAT), entries as 32-bit words,
// with the tests the analysis needs. Decoded once and never changed, so copies share the entries.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"

// Partition type codes that select the FAT width.
enum FAT_TYPE_CODE : uint32_t {
  FAT_TYPE_FAT12 = 1,
  FAT_TYPE_FAT16_SMALL = 4,
  FAT_TYPE_FAT16 = 6,
  FAT_TYPE_EXFAT = 7,
  FAT_TYPE_FAT32 = 11,
  FAT_TYPE_FAT32_LBA = 12,
};

class FATData {
 public:
  FATData();
  FATData(const FATData& other);  // shares the entries; the copy's cancel flag is 0
  FATData& operator=(const FATData&) = delete;
  virtual ~FATData();

  void clear();
  // Decodes little-endian raw FAT bytes of the given partition type; 13 for an unknown type.
  void load(const unsigned char* bytes, uint64_t length, uint32_t type);

  uint32_t getType() const { return m_type; }
  uint32_t getCount() const { return m_count; }

  int isValid() const;
  uint32_t getEntry(uint32_t i) const;
  int isUsed(uint32_t i) const;
  int isEndOfChain(uint32_t i) const;
  int isBad(uint32_t i) const;
  int hasNext(uint32_t i) const;
  // No entry of the whole table points at the cluster.
  int isChainHead(uint32_t cluster) const;
  // The table shows allocations up to the last readable cluster.
  int hasAllocations(uint32_t maxCluster) const;
  // Appends every chain from a head up to the last cluster that ends properly and runs through no
  // flagged cluster, flagging its clusters: a cluster is given to one file at most.
  void collectChains(std::vector<uint8_t>& usedFlags, uint32_t maxCluster,
                     std::vector<std::shared_ptr<ClusterList>>& chains) const;

  void setCancel(int cancel) { m_cancel = cancel; }
  int getCancel() const { return m_cancel; }

 private:
  struct Decoded {
    std::vector<uint32_t> entries;
    std::vector<bool> hasPredecessor;  // bit c: some entry equals c
  };

  uint32_t mediaValue() const;
  uint32_t endValue() const;
  uint32_t badValue() const;
  bool isLink(uint32_t value) const;
  uint32_t entryAt(uint32_t i) const { return m_decoded->entries[i]; }
  struct Claims {
    const std::vector<uint8_t>& flags;
    uint32_t maxCluster;
    bool isClaimed(uint32_t c) const { return c < flags.size() && flags[c]; }
  };
  bool followChain(uint32_t head, const Claims& claims, ClusterList& chain, std::vector<bool>& inChain) const;

  uint32_t m_type = 0;
  uint32_t m_count = 0;
  std::shared_ptr<const Decoded> m_decoded;
  std::atomic<int> m_cancel{0};
};

using FATDataVector = std::vector<std::shared_ptr<FATData>>;
