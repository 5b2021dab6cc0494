#pragma once
// The file-system side of a rescue behind one facade: it analyses the boot records, chooses the
// FAT12/16/32 or the exFAT engine for the card, and runs that engine's analysis and archive pass on
// the controller's workers (FATRescueThread), answering the controller's queries meanwhile.
//
// The GUI thread cancels and polls while a worker replaces the engine: the engine pointer is read
// under a lock, and a cancel reaches every engine the analysis creates, also those created after it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "avchd/ZarnErrDetail.h"
#include "fatrescue/ArchiveFileInfo.h"
#include "fatrescue/FATRescueInterface.h"

class BootRecordAnalysis;
class FATTableInfo;
class MBRData;
class PBRData;
class QzIOException;
class SectorRunObserver;
class StdFATRescue;
class ZarnCriticalSection;

class FATRescue {
 public:
  explicit FATRescue(char driveLetter = 0, const char* tempFolder = nullptr);
  virtual ~FATRescue();
  FATRescue(const FATRescue&) = delete;
  FATRescue& operator=(const FATRescue&) = delete;

  void cleanup();
  void setDriveLetter(char driveLetter) { m_driveLetter = driveLetter; }
  void setArchiveFileInfo(uint32_t archiveFileSize, uint32_t archiveFileCount);
  // Told of every run of sectors the analysis reads of the card's data area; set before it starts.
  void setSectorRunObserver(std::shared_ptr<SectorRunObserver> observer) { m_sectorRunObserver = std::move(observer); }
  // Chooses the engine and runs its analysis; answers the rescue level.
  E_RESCUE_LEVEL analyzeRescueLevel();
  // The archive pass of the engine, when the analysis found something.
  void run();
  void cancel();
  int getCancel() const { return m_cancel; }

  std::shared_ptr<ArchiveFileVector> getArchiveFileVector() const;
  uint32_t getClusterBufferSize() const;
  uint64_t convertClusterToLBA(uint32_t cluster) const;
  uint32_t getSectorPerCluster() const;
  uint64_t getAvailableLastSector() const;
  ZarnCriticalSection* getCriticalSection() const;
  std::shared_ptr<FATTableInfo> getSkipFATTableInfo() const;
  E_RESCUE_LEVEL getRescueLevel() const;
  uint32_t getRescueProgress() const;
  void getErrDetail(ZARN_ERR_DETAIL& detail) const;
  void setErrDetail(const QzIOException& error);

 private:
  E_RESCUE_LEVEL chooseEngine();
  std::shared_ptr<StdFATRescue> makeFatEngine(std::shared_ptr<MBRData> mbr, std::shared_ptr<PBRData> pbr) const;
  void setEngine(std::shared_ptr<FATRescueInterface> engine);
  std::shared_ptr<FATRescueInterface> engine() const;

  mutable std::mutex m_lock;  // guards the two pointers
  std::shared_ptr<FATRescueInterface> m_engine;
  std::shared_ptr<BootRecordAnalysis> m_bootRecordAnalysis;
  std::shared_ptr<SectorRunObserver> m_sectorRunObserver;
  char m_driveLetter;
  char m_tempFolder[261] = {};
  uint32_t m_archiveFileSize = 0x20000000;
  uint32_t m_archiveFileCount = 1;
  std::atomic<E_RESCUE_LEVEL> m_rescueLevel{RESCUE_LEVEL_NONE};
  std::atomic<int> m_cancel{0};
  // An error raised before any engine existed (in the boot-record analysis).
  ErrDetailRecord m_errDetail;
};

struct FATRescueThreadParam {
  FATRescueThreadParam() = default;
  FATRescueThreadParam(const FATRescueThreadParam&) = default;
  FATRescueThreadParam& operator=(const FATRescueThreadParam&) = default;
  ~FATRescueThreadParam() = default;

  std::shared_ptr<FATRescue> rescue;
};

// The procedures of the FAT-analysis and FAT-rescue workers: each takes a FATRescueThreadParam*,
// answers 0xFFFFFFFF on success, and otherwise stores the error and answers its code.
class FATRescueThread {
 public:
  FATRescueThread() = default;
  virtual ~FATRescueThread() = default;

  static uint32_t analyzeRescueLevel(void* param);
  static uint32_t run(void* param);
};
