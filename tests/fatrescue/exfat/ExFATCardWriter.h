#pragma once
// Writes files into the root directory of an exFAT card image that mkfs.exfat made, without
// mounting it (the kernel here has no exFAT driver, and FUSE would need a loop device): clusters
// taken first-fit from the allocation bitmap, one by one as a driver does, a file entry set from
// EntrySetBuilder, and a FAT chain for a file that ends up in pieces. Deleting marks the set deleted
// and frees its clusters in the bitmap, leaving the FAT as drivers do.
#include <cstdint>
#include <string>
#include <vector>

namespace exfattest {

class ExFATCardWriter {
 public:
  explicit ExFATCardWriter(std::string imagePath);

  uint32_t clusterBytes() const { return m_clusterBytes; }
  // Where the allocation bitmap begins in the image.
  uint64_t bitmapOffset() const { return m_bitmapOffset; }

  void addFile(const std::u16string& name, const std::vector<uint8_t>& bytes);
  void deleteFile(const std::u16string& name);

 private:
  struct Placed {
    uint64_t setOffset;  // of the file entry set in the image
    size_t setBytes;
    std::vector<uint32_t> clusters;
  };

  uint64_t clusterOffset(uint32_t cluster) const;
  std::vector<uint32_t> takeClusters(uint32_t count);
  void setAllocated(uint32_t cluster, bool allocated);
  void writeData(const std::vector<uint32_t>& clusters, const std::vector<uint8_t>& bytes);
  void writeChain(const std::vector<uint32_t>& clusters);
  void addEntrySet(const std::u16string& name, const std::vector<uint32_t>& clusters, uint64_t size, bool contiguous);

  std::string m_path;
  uint64_t m_fatOffset = 0;
  uint64_t m_heapOffset = 0;
  uint32_t m_clusterBytes = 0;
  uint32_t m_clusterCount = 0;
  uint32_t m_rootCluster = 0;
  uint64_t m_bitmapOffset = 0;
  uint64_t m_nextEntry = 0;  // offset of the root directory's first unused entry
  std::vector<std::pair<std::u16string, Placed>> m_files;
};

}  // namespace exfattest
