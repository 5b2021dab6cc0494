#pragma once
// One listing format for what the engine found and what The Sleuth Kit reads on the same volume, so
// that comparing the two is a diff: a line per file with a directory entry, sorted,
//   first cluster <TAB> size <TAB> name <TAB> clusters as runs ("3-8,20-31")
// The name is the long name where there is one that is more than the short name in another case,
// else the short name in upper case with a deleted entry's first character read as 'E'.
#include <cstdint>
#include <string>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"

namespace fattest {

struct ListedFile {
  uint32_t firstCluster = 0;
  uint64_t size = 0;
  std::string name;
  ClusterList clusters;
  std::string inode;  // The Sleuth Kit's address of the entry; not listed
};

std::string formatListing(std::vector<ListedFile> files);

// The engine's records that come from directory entries (orphan chains have none).
std::vector<ListedFile> engineFiles(const ArchiveFileVector& records);

// The regular files of size above 0 that fls -r lists, with istat's size and sectors, for the volume
// that starts at the given sector of the image.
std::vector<ListedFile> sleuthKitFiles(const std::string& image, uint64_t startSector);

// The bytes icat gives for an entry of sleuthKitFiles.
std::string sleuthKitContent(const std::string& image, uint64_t startSector, const std::string& inode);

}  // namespace fattest
