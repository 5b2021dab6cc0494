/*
 * Decodes and edits the raw bytes of three kinds of boot sector. The getters read little-endian
 * fields from the sector array on each call and keep no decoded copy, so what a setter writes
 * shows in the next getter. The check methods combine the getters into a verdict stored in a
 * validity flag; the setters leave that flag alone, so a rebuilt sector needs a new check to
 * refresh it.
 */
#include "fatrescue/BootRecords.h"

#include <algorithm>
#include <cstring>

#include "common/LittleEndian.h"
#include "fatrescue/FATData.h"

namespace {

// Master boot record: the first partition entry and the signature.
constexpr unsigned kPartitionTypeOffset = 0x1C2;
constexpr unsigned kPartitionStartOffset = 0x1C6;
constexpr unsigned kSignatureOffset = 0x1FE;
constexpr uint32_t kSignature = 0xAA55;

// FAT boot sector.
constexpr unsigned kBytsPerSec = 0x0B;
constexpr unsigned kSecPerClus = 0x0D;
constexpr unsigned kRsvdSecCnt = 0x0E;
constexpr unsigned kNumFATs = 0x10;
constexpr unsigned kRootEntCnt = 0x11;
constexpr unsigned kTotSec16 = 0x13;
constexpr unsigned kFATSz16 = 0x16;
constexpr unsigned kTotSec32 = 0x20;
constexpr unsigned kFATSz32 = 0x24;
// This byte lies inside the four bytes of kFATSz32 (0x24 to 0x27), because the two FAT layouts
// differ from 0x24 on. Each check must test the boot signature at its own layout's offset.
constexpr unsigned kBootSig16 = 0x26;
constexpr unsigned kRootClus = 0x2C;
constexpr unsigned kBkBootSec = 0x32;
constexpr unsigned kFilSysType = 0x36;
constexpr unsigned kFilSysTypeBytes = 8;
constexpr unsigned kBootSig32 = 0x42;
constexpr uint8_t kExtendedBootSignature = 0x29;
constexpr uint32_t kFAT1xRootEntries = 512;
// A FAT12/16 boot sector that does not name its type is FAT12 up to this many clusters.
constexpr uint64_t kLargestFAT12Clusters = 4086;

// exFAT boot sector.
constexpr unsigned kFileSystemName = 0x03;
constexpr unsigned kMustBeZero = 0x0B;
constexpr unsigned kVolumeLength = 0x48;
constexpr unsigned kFatOffset = 0x50;
constexpr unsigned kFatLength = 0x54;
constexpr unsigned kClusterHeapOffset = 0x58;
constexpr unsigned kClusterCount = 0x5C;
constexpr unsigned kFirstClusterOfRootDirectory = 0x60;
constexpr unsigned kBytesPerSectorShift = 0x6C;
constexpr unsigned kSectorsPerClusterShift = 0x6D;
constexpr unsigned kNumberOfFats = 0x6E;
constexpr unsigned char kExFATJumpBoot[] = {0xEB, 0x76, 0x90};
constexpr char kExFATName[] = "EXFAT  ";  // the first seven bytes of "EXFAT   "
constexpr uint32_t kSmallestSectorShift = 9;
constexpr uint32_t kLargestSectorShift = 12;
constexpr uint32_t kLargestClusterShift = 25;  // clusters of at most 32 MiB
constexpr uint32_t kSmallestFatOffset = 24;    // past the main and backup boot regions
constexpr uint64_t kSmallestVolumeBytes = 1u << 20;

void put16(unsigned char* p, uint32_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* p, uint32_t value) {
  put16(p, value);
  put16(p + 2, value >> 16);
}

bool hasSignature(const unsigned char* sector) { return readLE16(sector + kSignatureOffset) == kSignature; }
bool hasFATJump(const unsigned char* sector) { return sector[0] == 0xE9 || sector[0] == 0xEB; }

bool isKnownPartitionType(uint32_t type) {
  switch (type) {
    case 0x01: case 0x04: case 0x05: case 0x06: case 0x07: case 0x0B: case 0x0C: case 0x0F: return true;
    default: return false;
  }
}

}  // namespace

MBRData::~MBRData() = default;

// The type byte takes no part: an entry of unknown type still passes. The signature alone would
// not do, since FAT and exFAT boot sectors carry it too.
int MBRData::check() {
  valid = hasSignature(sector) && getPartitionStartLBA() != 0 ? 1 : 0;
  return valid;
}

uint32_t MBRData::getRawPartitionType() const { return sector[kPartitionTypeOffset]; }

uint32_t MBRData::getPartitionType() const {
  const uint32_t type = getRawPartitionType();
  return isKnownPartitionType(type) ? type : 0;
}

uint32_t MBRData::getPartitionStartLBA() const { return readLE32(sector + kPartitionStartOffset); }

int MBRData::isFAT32() const {
  const uint32_t type = getRawPartitionType();
  return type == 0x0B || type == 0x0C ? 1 : 0;
}

// The signature, the entry's other bytes and the valid flag stay as they were, so a record without
// the signature still fails check() afterwards.
void MBRData::setPartition(uint8_t type, uint32_t startLBA) {
  sector[kPartitionTypeOffset] = type;
  put32(sector + kPartitionStartOffset, startLBA);
}

PBRData::~PBRData() = default;

int PBRData::checkFAT12Or16(uint32_t defaultSectorSize) {
  fat1xValid = hasSignature(sector) && getNumberOfFATs() == 2 && getBytesPerSector() == defaultSectorSize &&
                       getRootEntryCount() == kFAT1xRootEntries && sector[kBootSig16] == kExtendedBootSignature &&
                       hasFATJump(sector) && getSectorsPerCluster() != 0 && getFATSize() != 0
                   ? 1
                   : 0;
  return fat1xValid;
}

// The root cluster must lie between 2 and getClusterCount() - 1. With zero sectors per cluster
// that count is 0, so the range test fails without a division. A root entry count of 0 is required
// first, which makes getFATSize() read the 32-bit field.
int PBRData::checkFAT32(uint32_t defaultSectorSize) {
  fat32Valid = hasSignature(sector) && getNumberOfFATs() == 2 && getBytesPerSector() == defaultSectorSize &&
                       getRootEntryCount() == 0 && sector[kBootSig32] == kExtendedBootSignature &&
                       getRootCluster() > 1 && getRootCluster() < getClusterCount() && hasFATJump(sector) &&
                       getSectorsPerCluster() != 0 && getFATSize16() == 0 && getFATSize() != 0
                   ? 1
                   : 0;
  return fat32Valid;
}

uint32_t PBRData::getBytesPerSector() const { return readLE16(sector + kBytsPerSec); }
uint32_t PBRData::getSectorsPerCluster() const { return sector[kSecPerClus]; }
uint32_t PBRData::getReservedSectorCount() const { return readLE16(sector + kRsvdSecCnt); }
uint32_t PBRData::getNumberOfFATs() const { return sector[kNumFATs]; }
uint32_t PBRData::getRootEntryCount() const { return readLE16(sector + kRootEntCnt); }

uint32_t PBRData::getTotalSectors() const {
  const uint32_t small = readLE16(sector + kTotSec16);
  return small != 0 ? small : readLE32(sector + kTotSec32);
}

// The root entry count alone picks the field: 512 leads to the 16-bit size, 0 to the 32-bit one. A
// rebuild that sets a FAT size must therefore leave a matching root entry count.
uint32_t PBRData::getFATSize() const { return getRootEntryCount() != 0 ? getFATSize16() : getFATSize32(); }
uint32_t PBRData::getFATSize16() const { return readLE16(sector + kFATSz16); }
uint32_t PBRData::getFATSize32() const { return readLE32(sector + kFATSz32); }
uint32_t PBRData::getRootCluster() const { return readLE32(sector + kRootClus); }
uint32_t PBRData::getBackupBootSector() const { return readLE16(sector + kBkBootSec); }

std::string PBRData::getFileSystemType() const {
  std::string type(reinterpret_cast<const char*>(sector + kFilSysType), kFilSysTypeBytes);
  // In an all-blank field the search gives npos; adding 1 wraps it to 0, so the whole text is
  // erased.
  type.erase(type.find_last_not_of(' ') + 1);
  return type;
}

// An estimate over the whole volume: reserved sectors, FATs and root directory are not subtracted.
// 1,000,000 sectors at 8 per cluster give 125,000, less one 124,999. Counts of 0 and 1 are
// returned unchanged, so the subtraction cannot wrap.
uint32_t PBRData::getClusterCount() const {
  const uint32_t sectorsPerCluster = getSectorsPerCluster();
  if (sectorsPerCluster == 0) return 0;
  const uint32_t clusters = getTotalSectors() / sectorsPerCluster;
  return clusters > 1 ? clusters - 1 : clusters;
}

// Without a FAT12 or FAT16 type text, the card's last sector stands in for the volume's size:
// 31,000 at 8 sectors per cluster gives 3,875, so FAT12; 65,535 gives 8,191, so FAT16. With zero
// sectors per cluster the division is skipped and the answer is FAT16.
uint8_t PBRData::getFAT1xPartitionType(uint64_t lastSector) const {
  const std::string type = getFileSystemType();
  if (type == "FAT12") return FAT_TYPE_FAT12;
  if (type != "FAT16" && getSectorsPerCluster() && lastSector / getSectorsPerCluster() <= kLargestFAT12Clusters)
    return FAT_TYPE_FAT12;
  return FAT_TYPE_FAT16;
}

void PBRData::setBytesPerSector(uint16_t bytes) { put16(sector + kBytsPerSec, bytes); }
void PBRData::setSectorsPerCluster(uint8_t sectors) { sector[kSecPerClus] = sectors; }
void PBRData::setNumberOfFATs(uint8_t count) { sector[kNumFATs] = count; }
void PBRData::setRootEntryCount(uint16_t entries) { put16(sector + kRootEntCnt, entries); }
void PBRData::setFATSize16(uint16_t sectors) { put16(sector + kFATSz16, sectors); }
void PBRData::setFATSize32(uint32_t sectors) { put32(sector + kFATSz32, sectors); }
void PBRData::setReservedSectorCount(uint16_t sectors) { put16(sector + kRsvdSecCnt, sectors); }
void PBRData::setDefaultRootCluster() { put32(sector + kRootClus, 2); }

BSRData::~BSRData() = default;

// The shifts are tested before they are used, and every size is formed in 64 bits, so that no
// field of a damaged or hostile sector can overflow the arithmetic.
int BSRData::check(uint32_t defaultSectorSize) {
  // Cleared first, so that each early return below leaves a sector that once passed marked as not
  // valid.
  valid = 0;
  if (!hasSignature(sector) || std::memcmp(sector, kExFATJumpBoot, sizeof kExFATJumpBoot) != 0) return 0;
  if (std::memcmp(sector + kFileSystemName, kExFATName, sizeof kExFATName - 1) != 0) return 0;
  // A FAT boot sector keeps its parameter block in this range, beginning with the bytes per sector
  // at 0x0B, so a usable one cannot pass as exFAT.
  const unsigned char* mustBeZero = sector + kMustBeZero;
  if (std::any_of(mustBeZero, mustBeZero + kMustBeZeroBytes, [](unsigned char b) { return b != 0; })) return 0;
  const uint32_t sectorShift = getBytesPerSectorShift();
  // Keeping the shift between 9 and 12 also keeps the subtraction from kLargestClusterShift below
  // from wrapping.
  if (sectorShift < kSmallestSectorShift || sectorShift > kLargestSectorShift) return 0;
  const uint64_t bytesPerSector = uint64_t{1} << sectorShift;
  if (bytesPerSector != defaultSectorSize) return 0;
  // The two shifts add up to the cluster size's shift, so 512-byte sectors (9) allow up to 16 here
  // and 4,096-byte sectors (12) up to 13.
  if (getSectorsPerClusterShift() > kLargestClusterShift - sectorShift) return 0;
  const uint64_t clusters = getClusterCount();
  if (clusters == 0) return 0;
  // The FAT has one four-byte entry per cluster and two more at its start. For 1,000 clusters that
  // is 4,008 bytes, rounded up to 8 sectors of 512 bytes, the smallest FAT length accepted.
  const uint64_t fatBytes = (clusters + 2) * 4;
  if (getFatLength() < (fatBytes + bytesPerSector - 1) / bytesPerSector) return 0;
  if (getFatOffset() < kSmallestFatOffset) return 0;
  if (getNumberOfFats() == 0) return 0;
  // These offsets count from the volume's first sector. The cluster heap may begin right where the
  // last FAT ends, but not before.
  const uint64_t fatsEnd = uint64_t{getFatOffset()} + uint64_t{getFatLength()} * getNumberOfFats();
  if (getClusterHeapOffset() < fatsEnd) return 0;
  if (getVolumeLength() < kSmallestVolumeBytes / bytesPerSector) return 0;
  if (getFirstClusterOfRootDirectory() <= 1) return 0;
  valid = 1;
  return valid;
}

void BSRData::getMustBeZero(unsigned char (&bytes)[kMustBeZeroBytes]) const {
  std::memcpy(bytes, sector + kMustBeZero, kMustBeZeroBytes);
}

uint64_t BSRData::getVolumeLength() const { return readLE64(sector + kVolumeLength); }
// Turns the volume-relative offset into a card sector, so lba must have been set together with the
// sector bytes: a volume at 32,768 with offset 2,048 has its FAT at 34,816.
uint64_t BSRData::getFATStartLBA() const { return lba + getFatOffset(); }
uint32_t BSRData::getFatOffset() const { return readLE32(sector + kFatOffset); }
uint32_t BSRData::getFatLength() const { return readLE32(sector + kFatLength); }
uint32_t BSRData::getClusterHeapOffset() const { return readLE32(sector + kClusterHeapOffset); }
uint32_t BSRData::getClusterCount() const { return readLE32(sector + kClusterCount); }
uint32_t BSRData::getFirstClusterOfRootDirectory() const { return readLE32(sector + kFirstClusterOfRootDirectory); }
uint32_t BSRData::getBytesPerSectorShift() const { return sector[kBytesPerSectorShift]; }
uint32_t BSRData::getSectorsPerClusterShift() const { return sector[kSectorsPerClusterShift]; }
uint32_t BSRData::getNumberOfFats() const { return sector[kNumberOfFats]; }

void BSRData::setFatOffset(uint32_t sectors) { put32(sector + kFatOffset, sectors); }
void BSRData::setFatLength(uint32_t sectors) { put32(sector + kFatLength, sectors); }
void BSRData::setClusterHeapOffset(uint32_t sectors) { put32(sector + kClusterHeapOffset, sectors); }
void BSRData::setFirstClusterOfRootDirectory(uint32_t cluster) {
  put32(sector + kFirstClusterOfRootDirectory, cluster);
}
// Takes the power of two, not the size: 9 for 512-byte sectors.
void BSRData::setBytesPerSectorShift(uint8_t shift) { sector[kBytesPerSectorShift] = shift; }
void BSRData::setSectorsPerClusterShift(uint8_t shift) { sector[kSectorsPerClusterShift] = shift; }
