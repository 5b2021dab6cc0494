#pragma once
// FAT volumes in image files for the engine's tests and the demo card, made and changed by the real
// tools (sfdisk, mkfs.fat, mtools) and patched byte by byte where a case needs damage. A tool that
// fails throws std::runtime_error.
#include <cstdint>
#include <string>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"

namespace fattest {

struct FormatOptions {
  uint64_t imageBytes = 16ull << 20;
  uint64_t partitionStart = 0;  // in 512-byte sectors; 0: the volume fills the image, without a partition table
  uint8_t partitionType = 0x0C;
  int fatBits = 32;
  int sectorsPerCluster = 0;  // 0: mkfs.fat chooses
  int rootEntries = 512;      // FAT12/16 only
  uint32_t bytesPerSector = 512;
  std::string extra;          // further mkfs.fat options
};

// Where the volume keeps its structures, in bytes of the image, as its boot sector says.
struct VolumeLayout {
  uint64_t volumeOffset = 0;
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t reservedSectors = 0;
  uint32_t fatCount = 0;
  uint32_t fatSectors = 0;
  uint32_t rootEntries = 0;
  uint32_t rootCluster = 0;
  int fatBits = 0;

  uint64_t fatOffset(uint32_t copy) const;
  uint64_t rootDirectoryOffset() const;
  uint64_t clusterOffset(uint32_t cluster) const;
  uint32_t clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
};

// The bytes the tests store in a file of that name: the same every time, different per name.
std::vector<uint8_t> fileContent(const std::string& name, uint64_t size);

class FatImage {
 public:
  FatImage(std::string path, const FormatOptions& options);

  const std::string& path() const { return m_path; }
  uint64_t partitionStart() const { return m_partitionStart; }
  uint32_t bytesPerSector() const { return m_bytesPerSector; }
  const VolumeLayout& layout() const { return m_layout; }
  // Formats the volume again with the same options, as a camera's quick format does: the boot
  // sector, the FATs and the root directory anew, the clusters left as they are.
  void formatAgain();

  // mtools paths, such as "DCIM/100CANON/IMG_0001.JPG".
  void makeDirectory(const std::string& path);
  void copyIn(const std::string& path, uint64_t size);
  // A file of the PC onto the card.
  void copyFile(const std::string& source, const std::string& path);
  void remove(const std::string& path);
  void removeTree(const std::string& path);
  ClusterList clustersOf(const std::string& path) const;

  void patch(uint64_t offset, const std::vector<uint8_t>& bytes);
  // The image offset of the directory entry with this 8.3 name, as stored ("DSC00001JPG").
  uint64_t entryOffset(const std::string& storedName) const;
  void setFATEntry(uint32_t copy, uint32_t cluster, uint32_t value);
  uint32_t fatEntry(uint32_t copy, uint32_t cluster) const;
  // Makes mtools allocate from the cluster after this one (FAT32: the information sector's hint).
  void allocateAfter(uint32_t cluster);

 private:
  std::string mtools(const std::string& tool, const std::string& arguments) const;
  std::string target(const std::string& path) const;

  std::string m_path;
  std::string m_formatCommand;
  uint64_t m_partitionStart;
  uint32_t m_bytesPerSector;
  VolumeLayout m_layout;
};

}  // namespace fattest
