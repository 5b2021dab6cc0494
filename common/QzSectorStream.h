#pragma once
// The one road to the card: a process-wide stream, opened on a drive letter, that reads and writes
// whole sectors by 64-bit sector number (sector 0 is the card's first sector), finds the last
// readable sector and maps clusters to sectors with the values the file-system analysis stores.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/ZeroedCardBytes.h"

class QzSectorAccessInterface;

class QzSectorStream {
 public:
  static QzSectorStream* GetInstance();
  static void ReleaseInstance();

  virtual ~QzSectorStream();

  void OpenDrive(char driveLetter);
  int IsOpen() const;
  void CloseDrive();

  // The geometry of the open card; a closed stream raises 21.
  uint64_t available() const;
  uint32_t getNumberOfBytesPerSector() const;
  uint32_t getDefaultNumberOfBytesPerSector() const;
  uint64_t getTotalClusters() const;
  // fromDevice 0: the value the file-system analysis stored; otherwise the volume's own.
  uint32_t getNumberOfSectorsPerCluster(int fromDevice) const;
  void setNumberOfSectorsPerCluster(uint32_t sectorsPerCluster);
  void setClusterHeapOffset(uint64_t clusterHeapOffset);
  uint64_t getClusterHeapOffset() const;

  // With retryDefect, a range that fails with 1, 13 or 132 is read again sector by sector and the
  // unreadable sectors are zero-filled.
  uint32_t ReadSector(unsigned char* buffer, uint32_t bufferLength, uint64_t lba, uint32_t count,
                      bool retryDefect) const;
  uint32_t readDefect(unsigned char* buffer, uint32_t bufferLength, uint64_t lba, uint32_t count) const;
  uint32_t WriteSector(const unsigned char* buffer, uint32_t byteCount, uint64_t lba, uint32_t count,
                       double* seconds) const;

  uint64_t ComputeAvailableLastSector() const;
  uint64_t SearchAvailableLastSector() const;

  uint64_t ConvertClusterToLBA(uint32_t cluster) const;
  uint32_t ConvertLBAToCluster(uint64_t lba) const;

  // The card's bytes that operator-mode saves overwrote with zeros, counted from the card's first
  // byte, so that no later save takes them for a file's; forgotten when a drive opens.
  void noteZeroedBytes(uint64_t first, uint64_t length) const;
  bool holdsZeroedBytes(uint64_t first, uint64_t length) const;

 private:
  QzSectorStream();
  QzSectorStream(const QzSectorStream&) = delete;
  QzSectorStream& operator=(const QzSectorStream&) = delete;

  std::shared_ptr<QzSectorAccessInterface> access() const;
  std::shared_ptr<QzSectorAccessInterface> openAccess() const;
  bool readsOneSector(QzSectorAccessInterface& device, unsigned char* buffer, uint32_t bufferLength,
                      uint64_t lba) const;
  uint64_t scanForward(QzSectorAccessInterface& device, unsigned char* buffer, uint32_t bufferLength,
                       uint64_t lastRead) const;

  static QzSectorStream* m_pobjInstance;

  mutable std::mutex m_accessMutex;  // guards the pointer only; transfers run outside it
  std::shared_ptr<QzSectorAccessInterface> m_access;
  std::atomic<uint64_t> m_clusterHeapOffset{0};
  std::atomic<uint32_t> m_sectorsPerCluster{0};

  mutable std::mutex m_zeroedMutex;
  mutable ZeroedCardBytes m_zeroed;
};
