// The duration estimate of the carving engine: two seconds of timed reads at the card's start, and
// the reckoning from them. Its throws name the engine's source file, as the engine's other parts do.
#include "controller/RescueTimeEstimate.h"

#include <algorithm>
#include <new>

#include "common/QzException.h"
#include "common/QzSectorAccessInterface.h"
#include "common/QzSectorStream.h"
#include "controller/FileFormatRescue.h"
#include "platform/ErrorCodes.h"
#include "platform/OsVersion.h"

namespace {

constexpr uint32_t kTimedReadBytes = 0x10000;
constexpr uint64_t kTimedMilliseconds = 2000;
constexpr uint64_t kSectorsReadOnFailure = 512;

constexpr uint64_t kSmallestSizedVolume = 0x400000;  // at most this, the volume's sizes are not used
constexpr uint64_t kLargeVolume = 0x20000000;        // beyond this, every byte counts once more
constexpr uint64_t kLargestUnscaledVolume = 0x500000;
constexpr uint64_t kLongestUnscaledSeconds = 3600;
constexpr uint64_t kFastSectorsPerSecond = 400;

// The share of the volume in use, from the low 32 bits of its sizes in MiB.
double usedShare(uint64_t total, uint64_t free) {
  const auto totalMiB = static_cast<uint32_t>(total >> 20);
  const auto freeMiB = static_cast<uint32_t>(free >> 20);
  if (totalMiB == 0) return 0;
  return (static_cast<double>(totalMiB) - static_cast<double>(freeMiB)) / totalMiB;
}

// The factor a long estimate is scaled by, chosen by the share of the volume in use.
double scaleFactor(double used, bool fast) {
  if (used < 0.05) return fast ? 0.8 : 0.5;
  if (used <= 0.9) return fast ? 0.6 : 0.4;
  return 0.8;
}

}  // namespace

uint64_t estimateRescueSeconds(const RescueTimeFigures& figures) {
  const uint64_t bps = figures.bytesPerSector;
  if (bps == 0) return 0;
  uint64_t sectors = 2 * figures.deviceSectors;
  uint64_t size = figures.deviceSectors;  // a sector count stands in for the size when none is known
  double used = 0;
  if (figures.volume && figures.volume->total > kSmallestSizedVolume) {
    size = figures.volume->total;
    const uint64_t free = figures.volume->availableToCaller;
    sectors = (size + free) / bps;
    if (size > kLargeVolume) sectors += (size - kLargeVolume) / bps;
    used = usedShare(size, free);
  }
  // One sector read in two seconds of a card of 64 KiB sectors still counts as one a second.
  const uint64_t perSecond = std::max<uint64_t>(figures.sectorsRead / 2, 1);
  const uint64_t seconds = sectors / perSecond;
  if (size <= kLargestUnscaledVolume || seconds <= kLongestUnscaledSeconds) return seconds;
  const double factor = scaleFactor(used, figures.ntPlatform || perSecond > kFastSectorsPerSecond);
  const auto scaled = static_cast<uint64_t>(factor * static_cast<double>(seconds));
  return scaled > 0 ? scaled : seconds;
}

uint64_t FileFormatRescue::getRescueTime() {
  try {
    bufferOf(kTimedReadBytes);
    RescueTimeFigures figures;
    figures.deviceSectors = setDriveLetter(m_driveLetter);
    if (!m_stream->IsOpen()) return 0;  // no card open: nothing to time
    figures.bytesPerSector = bytesPerSector();
    platform::DiskSpace space;
    if (platform::driveDiskSpace(m_driveLetter, space)) figures.volume = space;
    figures.sectorsRead = timeReads(figures.bytesPerSector);
    platform::OsVersion version;
    figures.ntPlatform = platform::queryOsVersion(version) && version.platformId == platform::VER_PLATFORM_WIN32_NT;
    return estimateRescueSeconds(figures);
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 1443);
  }
}

// The sectors read in two seconds of repeated 64 KiB reads of the card's first sectors. A defective
// range is read again sector by sector and counts; any other failure ends the timing with a
// nominal count. A card's block device is read unbuffered, so the same sectors are read from the
// card every time; an image file's come from memory.
uint64_t FileFormatRescue::timeReads(uint32_t bytesPerSector) {
  const uint32_t unit = kTimedReadBytes / bytesPerSector;
  unsigned char* buffer = m_readBuffer.data();
  uint64_t count = 0;
  const uint64_t start = m_tickCount();
  while (m_tickCount() - start <= kTimedMilliseconds) {
    try {
      m_stream->ReadSector(buffer, kTimedReadBytes, 0, unit, false);
    } catch (const QzIOException& error) {
      if (!isDefectiveSectorCode(error.getErrorCode())) return kSectorsReadOnFailure;
      m_stream->readDefect(buffer, kTimedReadBytes, 0, unit);
    }
    count += unit;
  }
  return count ? count : kSectorsReadOnFailure;
}
