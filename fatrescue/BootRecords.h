#pragma once
// The three sectors that tell where a card's volume starts and what it is: the master boot record,
// a FAT boot sector with its BIOS parameter block, and an exFAT boot sector. Each holds the 512
// bytes of one sector with its validity flags; the boot-record analysis fills them and the
// file-system engines read (and may rebuild) them. Every field is read from the card, so every
// test bounds what it reads before it computes with it.
#include <cstdint>
#include <string>

inline constexpr unsigned kBootRecordBytes = 512;

class MBRData {
 public:
  virtual ~MBRData();

  // 1 when the signature is present and the first partition does not start at sector 0.
  int check();
  // The first entry's type when it is a FAT, exFAT or extended type; else 0.
  uint32_t getPartitionType() const;
  uint32_t getRawPartitionType() const;
  uint32_t getPartitionStartLBA() const;
  int isFAT32() const;
  // Writes the first partition entry's type and start sector.
  void setPartition(uint8_t type, uint32_t startLBA);

  unsigned char sector[kBootRecordBytes] = {};
  int32_t valid = 0;
  int32_t synthesized = 0;  // the partition entry was written by the analysis, not read
};

class PBRData {
 public:
  virtual ~PBRData();

  // The parameter-block tests; defaultSectorSize is the sector stream's default sector size.
  int checkFAT12Or16(uint32_t defaultSectorSize);
  int checkFAT32(uint32_t defaultSectorSize);

  uint32_t getBytesPerSector() const;
  uint32_t getSectorsPerCluster() const;
  uint32_t getReservedSectorCount() const;
  uint32_t getNumberOfFATs() const;
  uint32_t getRootEntryCount() const;
  uint32_t getTotalSectors() const;  // BPB_TotSec16, or BPB_TotSec32 when that is 0
  uint32_t getFATSize() const;       // FAT12/16 size when the volume has a root directory area, else FAT32
  uint32_t getFATSize16() const;
  uint32_t getFATSize32() const;
  uint32_t getRootCluster() const;
  uint32_t getBackupBootSector() const;
  std::string getFileSystemType() const;  // BS_FilSysType without its trailing blanks
  uint32_t getClusterCount() const;
  // FAT12 or FAT16, as a valid FAT12/16 boot sector's type text or, without one, the card's cluster
  // count by the given last sector decides.
  uint8_t getFAT1xPartitionType(uint64_t lastSector) const;

  void setBytesPerSector(uint16_t bytes);
  void setSectorsPerCluster(uint8_t sectors);
  void setNumberOfFATs(uint8_t count);
  void setRootEntryCount(uint16_t entries);
  void setFATSize16(uint16_t sectors);
  void setFATSize32(uint32_t sectors);
  void setReservedSectorCount(uint16_t sectors);
  void setDefaultRootCluster();

  unsigned char sector[kBootRecordBytes] = {};
  int32_t fat1xValid = 0;
  int32_t fat32Valid = 0;
};

class BSRData {
 public:
  static constexpr unsigned kMustBeZeroBytes = 53;

  virtual ~BSRData();

  int check(uint32_t defaultSectorSize);

  void getMustBeZero(unsigned char (&bytes)[kMustBeZeroBytes]) const;
  uint64_t getVolumeLength() const;
  uint64_t getFATStartLBA() const;  // lba + FatOffset
  uint32_t getFatOffset() const;
  uint32_t getFatLength() const;
  uint32_t getClusterHeapOffset() const;
  uint32_t getClusterCount() const;
  uint32_t getFirstClusterOfRootDirectory() const;
  uint32_t getBytesPerSectorShift() const;
  uint32_t getSectorsPerClusterShift() const;
  uint32_t getNumberOfFats() const;

  // The exFAT engine's geometry rebuild writes what it found.
  void setFatOffset(uint32_t sectors);
  void setFatLength(uint32_t sectors);
  void setClusterHeapOffset(uint32_t sectors);
  void setFirstClusterOfRootDirectory(uint32_t cluster);
  void setBytesPerSectorShift(uint8_t shift);
  void setSectorsPerClusterShift(uint8_t shift);

  unsigned char sector[kBootRecordBytes] = {};
  uint64_t lba = 0;  // the card sector the boot sector was read from
  int32_t valid = 0;
};
