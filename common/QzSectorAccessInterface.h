#pragma once
// Positioned, timed sector transfers on an opened card, safe to share between threads.
#include <cstdint>

class QzSectorAccessInterface {
 public:
  QzSectorAccessInterface();
  virtual ~QzSectorAccessInterface();

  virtual void CloseDrive() = 0;
  virtual uint64_t available() const = 0;
  virtual uint32_t getNumberOfBytesPerSector() const = 0;
  virtual uint32_t getDefaultNumberOfBytesPerSector() const = 0;
  virtual uint32_t getNumberOfSectorsPerCluster() const = 0;
  virtual uint64_t getTotalClusters() const = 0;

  // seconds, when given, receives the time of the positioning plus the transfer.
  virtual uint32_t ReadSector(unsigned char* buffer, uint32_t bufferLength, uint64_t lba, uint32_t count,
                              double* seconds) = 0;
  // Reads sector by sector; sectors that fail with 1, 13 or 132 are zero-filled and add no bytes.
  virtual uint32_t readDefect(unsigned char* buffer, uint32_t bufferLength, uint64_t lba, uint32_t count) = 0;
  virtual uint32_t WriteSector(const unsigned char* buffer, uint32_t byteCount, uint64_t lba, uint32_t count,
                               double* seconds) = 0;
};

// Codes that mark a defective sector: read around it. A card that has gone (2, 21) is never one.
bool isDefectiveSectorCode(unsigned long code);
