#pragma once
// The committed exFAT card images (see fixtures/make-images), unpacked once per test program, and
// the helpers that run the exFAT engine on one and patch entries in a copy.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"
#include "fatrescue/BootRecords.h"
#include "platform/FaultyDisk.h"

class ExFATRescue;

namespace exfattest {

struct CardImage {
  std::string name;       // e.g. "exfat-4k"
  uint64_t volumeSector;  // first sector of the volume (0 without partition table)
  uint32_t clusterBytes;
};

const std::vector<CardImage>& cardImages();

// The plain image, unpacked on first use; empty when xz is missing.
std::string unpackedImage(const CardImage& card);

// A copy of the image for a test to patch.
std::string copyOfImage(const CardImage& card, const std::string& path);

// The engine's analysis of the image behind drive letter E:, with the boot sector read from the
// volume's first sector, or none at all (zeroBootSector).
struct Analysis {
  std::shared_ptr<ExFATRescue> engine;
  std::shared_ptr<BSRData> bsr;
  uint32_t level = 0;
  ArchiveFileVector files;
  uint64_t cluster2Sector = 0;  // taken before the next analysis replaces the sector stream
};
struct AnalysisOptions {
  bool zeroBootSector = false;
  std::vector<platform::SectorFault> faults;
  uint32_t sectorSize = 0;  // the device's, when not 0
  bool cancelFirst = false;
};
Analysis analyzeImage(const std::string& imagePath, uint64_t volumeSector, const AnalysisOptions& options = {});

// Byte offset of the file entry set whose name starts with `name`, found by its first file name
// entry; throws when the name is not on the card.
uint64_t findEntrySet(const std::string& imagePath, const std::u16string& name);

// Rewrites a set's SetChecksum after a patch.
void restoreChecksum(const std::string& imagePath, uint64_t setOffset);

uint32_t readU32At(const std::string& imagePath, uint64_t offset);
void writeU32At(const std::string& imagePath, uint64_t offset, uint32_t value);
void writeU64At(const std::string& imagePath, uint64_t offset, uint64_t value);

// One file as fls lists it.
struct ListedFile {
  std::string name;  // without its folder
  uint64_t size;
  bool deleted;
  uint64_t inode;
  bool operator<(const ListedFile& other) const;
  bool operator==(const ListedFile& other) const;
};
void PrintTo(const ListedFile& file, std::ostream* out);
// The regular files of `fls -r -p -l`, without the system's own entries and without the entries of
// `skipFolder` (a folder whose cluster now holds file data).
std::vector<ListedFile> listWithSleuthKit(const std::string& imagePath, uint64_t volumeSector,
                                          const std::string& skipFolder);

// The sectors istat gives for a file.
std::vector<uint64_t> sectorsWithSleuthKit(const std::string& imagePath, uint64_t volumeSector, uint64_t inode);

}  // namespace exfattest
