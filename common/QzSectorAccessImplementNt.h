/*
 * Declares the sector access that owns one drive, serialises its transfers with a lock and
 * remembers in a flag when the card is no longer there.
 */
#pragma once
#include <atomic>
#include <memory>

#include "common/QzSectorAccessInterface.h"
#include "common/ZarnCriticalSection.h"

// The full type is needed only in the .cpp, where the drive is created and used.
class QzDrive;

class QzSectorAccessImplementNt : public QzSectorAccessInterface {
 public:
  explicit QzSectorAccessImplementNt(char driveLetter);
  ~QzSectorAccessImplementNt() override;

  void CloseDrive() override;
  uint64_t available() const override;
  uint32_t getNumberOfBytesPerSector() const override;
  uint32_t getDefaultNumberOfBytesPerSector() const override;
  uint32_t getNumberOfSectorsPerCluster() const override;
  uint64_t getTotalClusters() const override;

  uint32_t ReadSector(unsigned char* buffer, uint32_t bufferLength, uint64_t lba, uint32_t count,
                      double* seconds) override;
  uint32_t readDefect(unsigned char* buffer, uint32_t bufferLength, uint64_t lba, uint32_t count) override;
  uint32_t WriteSector(const unsigned char* buffer, uint32_t byteCount, uint64_t lba, uint32_t count,
                       double* seconds) override;

 private:
  void requirePresent() const;

  std::shared_ptr<QzDrive> m_drive;
  ZarnCriticalSection m_lock;
  // Nothing sets it back, so geometry is answered again only by a new object. Atomic, because
  // transfers set it after unlocking and the getters read it without the lock.
  std::atomic<bool> m_gone{false};  // closed, or a transfer found the card gone
};
