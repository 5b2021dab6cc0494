#pragma once
// Decides from the boot records whether the card holds a FAT12/16/32 or an exFAT volume and where
// it starts, also when the master boot record or the boot sector is damaged or missing: it tests
// the records where they should be, searches the first half-percent of the card for a boot sector
// when they are not valid, and writes what it finds into the first partition entry of the MBRData,
// from which the engines take the volume's type and first sector. It only reads the card.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "fatrescue/BootRecords.h"

class QzSectorStream;

enum FILE_SYSTEM_KIND : int {
  FILE_SYSTEM_NONE = 0,
  FILE_SYSTEM_FAT = 1,  // FAT12, FAT16 or FAT32
  FILE_SYSTEM_EXFAT = 2,
};

class BootRecordAnalysis {
 public:
  explicit BootRecordAnalysis(QzSectorStream* stream);

  // Zeroes the records, analyses the card and answers the file-system kind.
  FILE_SYSTEM_KIND analyzeFileSystem(const std::shared_ptr<MBRData>& mbr, const std::shared_ptr<PBRData>& pbr,
                                     const std::shared_ptr<BSRData>& bsr);

  void readMBR(MBRData& mbr) const;
  void readPBR(PBRData& pbr, uint64_t lba) const;
  void readBSR(BSRData& bsr, uint64_t lba) const;

  // Read and test; a sector that cannot be read is not valid, unless the card has gone.
  int checkMBR(MBRData& mbr) const;
  int checkPBR(PBRData& pbr, uint64_t lba) const;
  int checkBSR(BSRData& bsr, uint64_t lba) const;

  // Search the first sectors of the card; a hit writes the partition entry. 1 when found.
  int searchFATBootSector(PBRData& pbr, MBRData& mbr) const;
  int searchExFATBootSector(BSRData& bsr, MBRData& mbr) const;

  void setCancel(int cancel) { m_cancel = cancel; }
  int getCancel() const { return m_cancel; }
  uint64_t getLastSector() const { return m_lastSector; }

 private:
  using SectorTest = std::function<bool(uint64_t lba, const unsigned char* sector)>;

  uint32_t defaultSectorSize() const;
  void readRecordSector(unsigned char (&record)[kBootRecordBytes], uint64_t lba) const;
  bool deviceSectorsAreDefault() const;
  uint64_t searchLimit() const;
  bool searchSectors(const SectorTest& test) const;
  bool readSearchBlock(unsigned char* block, uint64_t first, uint32_t count) const;
  bool readSearchSector(unsigned char* sector, uint64_t lba) const;
  uint64_t fat32VolumeStart(const PBRData& found, uint64_t lba) const;

  QzSectorStream* m_stream;
  uint64_t m_lastSector = 0;
  std::atomic<int> m_cancel{0};
};
