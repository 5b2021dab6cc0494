#include "common/QzSectorStream.h"

#include <new>
#include <vector>

#include "common/QzException.h"
#include "common/QzSectorAccessImplementNt.h"
#include "platform/ErrorCodes.h"

namespace {

// The forward scan takes over once the search has narrowed the boundary to this many sectors.
constexpr uint64_t kForwardScanWindow = 512;
// A failing read at or below this sector means the card is unusable, not that its end was found.
constexpr uint64_t kLowestSearchedSector = 32;

bool cardHasGone(unsigned long code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_NOT_READY; }

// Deleted when PelkCommon is unloaded.
struct InstanceReleaser {
  ~InstanceReleaser() { QzSectorStream::ReleaseInstance(); }
} g_instanceReleaser;

}  // namespace

QzSectorStream* QzSectorStream::m_pobjInstance = nullptr;

QzSectorStream* QzSectorStream::GetInstance() {
  if (!m_pobjInstance) m_pobjInstance = new QzSectorStream();
  return m_pobjInstance;
}

void QzSectorStream::ReleaseInstance() {
  delete m_pobjInstance;
  m_pobjInstance = nullptr;
}

QzSectorStream::QzSectorStream() = default;

QzSectorStream::~QzSectorStream() {
  try {
    if (IsOpen()) CloseDrive();
  } catch (...) {
  }
}

std::shared_ptr<QzSectorAccessInterface> QzSectorStream::access() const {
  std::lock_guard<std::mutex> guard(m_accessMutex);
  return m_access;
}

std::shared_ptr<QzSectorAccessInterface> QzSectorStream::openAccess() const {
  auto device = access();
  if (!device) QZ_THROW(ERROR_NOT_READY, 60);
  return device;
}

void QzSectorStream::OpenDrive(char driveLetter) {
  auto fresh = std::make_shared<QzSectorAccessImplementNt>(driveLetter);
  std::shared_ptr<QzSectorAccessInterface> previous;
  {
    std::lock_guard<std::mutex> guard(m_accessMutex);
    previous = std::move(m_access);
    m_access = std::move(fresh);
  }
  // The card opened may be another one, whose bytes no save has zeroed.
  std::lock_guard<std::mutex> guard(m_zeroedMutex);
  m_zeroed.clear();
}

int QzSectorStream::IsOpen() const { return access() ? 1 : 0; }

void QzSectorStream::CloseDrive() {
  std::shared_ptr<QzSectorAccessInterface> closing;
  {
    std::lock_guard<std::mutex> guard(m_accessMutex);
    closing = std::move(m_access);
  }
  if (closing) closing->CloseDrive();
}

// A closed card has no geometry: every question about it answers 21, as a read would, so that no
// caller ever divides by a size or count of a card that is not there.
uint64_t QzSectorStream::available() const { return openAccess()->available(); }

uint32_t QzSectorStream::getNumberOfBytesPerSector() const {
  const uint32_t sectorSize = openAccess()->getNumberOfBytesPerSector();
  if (sectorSize == 0) QZ_THROW(ERROR_NOT_READY, 84);  // a device without sectors is no card
  return sectorSize;
}

uint32_t QzSectorStream::getDefaultNumberOfBytesPerSector() const {
  return openAccess()->getDefaultNumberOfBytesPerSector();
}

uint64_t QzSectorStream::getTotalClusters() const { return openAccess()->getTotalClusters(); }

uint32_t QzSectorStream::getNumberOfSectorsPerCluster(int fromDevice) const {
  if (!fromDevice) return m_sectorsPerCluster;
  return openAccess()->getNumberOfSectorsPerCluster();
}

void QzSectorStream::setNumberOfSectorsPerCluster(uint32_t sectorsPerCluster) { m_sectorsPerCluster = sectorsPerCluster; }
void QzSectorStream::setClusterHeapOffset(uint64_t clusterHeapOffset) { m_clusterHeapOffset = clusterHeapOffset; }
uint64_t QzSectorStream::getClusterHeapOffset() const { return m_clusterHeapOffset; }

uint32_t QzSectorStream::ReadSector(unsigned char* buffer, uint32_t bufferLength, uint64_t lba, uint32_t count,
                                    bool retryDefect) const {
  const auto device = openAccess();
  try {
    return device->ReadSector(buffer, bufferLength, lba, count, nullptr);
  } catch (const QzIOException& error) {
    if (!retryDefect || !isDefectiveSectorCode(error.getErrorCode())) throw;
  }
  return device->readDefect(buffer, bufferLength, lba, count);
}

uint32_t QzSectorStream::readDefect(unsigned char* buffer, uint32_t bufferLength, uint64_t lba,
                                    uint32_t count) const {
  return openAccess()->readDefect(buffer, bufferLength, lba, count);
}

uint32_t QzSectorStream::WriteSector(const unsigned char* buffer, uint32_t byteCount, uint64_t lba, uint32_t count,
                                     double* seconds) const {
  return openAccess()->WriteSector(buffer, byteCount, lba, count, seconds);
}

uint64_t QzSectorStream::ComputeAvailableLastSector() const {
  const auto device = openAccess();
  const uint64_t sectors = device->available();
  const uint32_t bufferLength = device->getDefaultNumberOfBytesPerSector();
  std::vector<unsigned char> buffer(bufferLength);
  try {
    if (sectors) {
      device->ReadSector(buffer.data(), bufferLength, sectors - 1, 1, nullptr);
      return sectors - 1;
    }
  } catch (const QzIOException&) {
  }
  return SearchAvailableLastSector();
}

// True when the sector reads; a card that has gone, or a failure low on the card, ends the search.
bool QzSectorStream::readsOneSector(QzSectorAccessInterface& device, unsigned char* buffer, uint32_t bufferLength,
                                    uint64_t lba) const {
  try {
    device.ReadSector(buffer, bufferLength, lba, 1, nullptr);
    return true;
  } catch (const QzIOException& error) {
    if (cardHasGone(error.getErrorCode()) || lba <= kLowestSearchedSector) throw;
    return false;
  }
}

// Reads on from the last sector that read; the sector before the first failure is the last readable.
uint64_t QzSectorStream::scanForward(QzSectorAccessInterface& device, unsigned char* buffer, uint32_t bufferLength,
                                     uint64_t lastRead) const {
  const uint64_t end = device.available() - 1;
  for (uint64_t lba = lastRead + 1; lba <= end; ++lba) {
    if (!readsOneSector(device, buffer, bufferLength, lba)) return lba - 1;
  }
  return end;
}

// Bisects for the boundary between readable and unreadable sectors. When the halving runs out of
// steps before the forward scan begins, the scan starts from the highest sector that read, so the
// answer is the true last readable sector rather than none.
uint64_t QzSectorStream::SearchAvailableLastSector() const {
  const auto device = openAccess();
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(device->getDefaultNumberOfBytesPerSector());
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 190);
  }
  const uint32_t bufferLength = static_cast<uint32_t>(buffer.size());
  const uint64_t sectors = device->available();
  if (sectors == 0) return 0;

  uint64_t last = sectors - 1;
  uint64_t step = last / 2;
  uint64_t cur = step;
  bool anyRead = false;
  uint64_t highestRead = 0;
  while (step != 0) {
    if (readsOneSector(*device, buffer.data(), bufferLength, cur)) {
      anyRead = true;
      if (cur > highestRead) highestRead = cur;
      if (last - cur < kForwardScanWindow) return scanForward(*device, buffer.data(), bufferLength, cur);
      step /= 2;
      cur += step;
    } else {
      last = cur;
      step /= 2;
      cur -= step;
    }
  }
  return anyRead ? scanForward(*device, buffer.data(), bufferLength, highestRead) : 0;
}

uint64_t QzSectorStream::ConvertClusterToLBA(uint32_t cluster) const {
  if (cluster < 2) return 0;
  return m_clusterHeapOffset + static_cast<uint64_t>(cluster - 2) * m_sectorsPerCluster;
}

uint32_t QzSectorStream::ConvertLBAToCluster(uint64_t lba) const {
  const uint64_t heap = m_clusterHeapOffset;
  const uint32_t sectorsPerCluster = m_sectorsPerCluster;
  if (lba < heap || sectorsPerCluster == 0) return 0;
  return static_cast<uint32_t>((lba - heap) / sectorsPerCluster + 2);
}

void QzSectorStream::noteZeroedBytes(uint64_t first, uint64_t length) const {
  std::lock_guard<std::mutex> guard(m_zeroedMutex);
  m_zeroed.add(first, length);
}

bool QzSectorStream::holdsZeroedBytes(uint64_t first, uint64_t length) const {
  std::lock_guard<std::mutex> guard(m_zeroedMutex);
  return m_zeroed.overlaps(first, length);
}
