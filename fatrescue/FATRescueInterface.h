#pragma once
// The interface of the two file-system engines (FAT12/16/32 and exFAT) behind the file-system facade,
// and the rescue level that grades what an analysis found usable and selects the listing passes.
//
// The facade's worker runs the engine while the GUI thread polls its progress and getters, so every
// field the getters read is atomic and the error record is guarded.
#include <atomic>
#include <cstdint>
#include <memory>

#include "avchd/ZarnErrDetail.h"
#include "fatrescue/ArchiveFileInfo.h"

class FATTableInfo;
class QzIOException;
class ZarnCriticalSection;

enum E_RESCUE_LEVEL : uint32_t {
  RESCUE_LEVEL_NONE = 0,
  RESCUE_LEVEL_FAT_UNSURE = 1,
  RESCUE_LEVEL_FAT_VALID = 2,
  RESCUE_LEVEL_FAT_UNSURE_ENTRIES = 3,
  RESCUE_LEVEL_FAT_VALID_ENTRIES = 4,
  RESCUE_LEVEL_EXFAT_NONE = 5,
  RESCUE_LEVEL_EXFAT_FAT = 6,
  RESCUE_LEVEL_EXFAT_ENTRIES = 7,
  RESCUE_LEVEL_EXFAT_ENTRIES_FAT = 8,
  RESCUE_LEVEL_EXFAT_BITMAP = 9,
  RESCUE_LEVEL_EXFAT_FAT_BITMAP = 10,
  RESCUE_LEVEL_EXFAT_ENTRIES_BITMAP = 11,
  RESCUE_LEVEL_EXFAT_FULL = 12,
};

// What run() does.
enum E_RUN_MODE : int {
  RUN_MODE_ANALYZE = 0,
  RUN_MODE_ARCHIVE = 1,
};

class FATRescueInterface {
 public:
  FATRescueInterface();
  virtual ~FATRescueInterface();
  FATRescueInterface(const FATRescueInterface&) = delete;
  FATRescueInterface& operator=(const FATRescueInterface&) = delete;

  uint64_t getAvailableLastSector() const { return m_availableLastSector; }
  uint32_t getAvailableLastCluster() const { return m_availableLastCluster; }
  E_RESCUE_LEVEL getRescueLevel() const { return m_rescueLevel; }
  void getErrDetail(ZARN_ERR_DETAIL& detail) const;
  void setErrDetail(const QzIOException& error);

  virtual void setArchiveFileInfo(uint32_t archiveFileSize, uint32_t archiveFileCount) = 0;
  // Guards the found-file list: callers hold it while they copy from the list.
  virtual ZarnCriticalSection* getCriticalSection() = 0;
  // The analysis (run with mode 0); its exceptions pass on as copies.
  virtual E_RESCUE_LEVEL analyzeRescueLevel();
  // Mode 0: the analysis; mode 1: the archive pass. Returns the rescue level.
  virtual E_RESCUE_LEVEL run(int mode) = 0;
  virtual uint64_t convertClusterToLBA(uint32_t cluster) const = 0;
  virtual std::shared_ptr<ArchiveFileVector> getArchiveFileVector() = 0;
  virtual void setTempFolder(const char* folder) = 0;
  virtual uint32_t getClusterBufferSize() const = 0;
  virtual uint32_t getSectorPerCluster() const = 0;
  virtual std::shared_ptr<FATTableInfo> getSkipFATTableInfo() = 0;
  // Percent of the analysis done; 100 once it has finished.
  virtual uint32_t getRescueProgress() const = 0;
  virtual void setCancel(int cancel) = 0;
  virtual int getCancel() const = 0;

 protected:
  void setRescueLevel(E_RESCUE_LEVEL level) { m_rescueLevel = level; }
  void setAvailableLastSector(uint64_t sector) { m_availableLastSector = sector; }
  void setAvailableLastCluster(uint32_t cluster) { m_availableLastCluster = cluster; }

 private:
  ErrDetailRecord m_errDetail;
  std::atomic<uint64_t> m_availableLastSector{0};
  std::atomic<uint32_t> m_availableLastCluster{0};
  std::atomic<E_RESCUE_LEVEL> m_rescueLevel{RESCUE_LEVEL_NONE};
};
