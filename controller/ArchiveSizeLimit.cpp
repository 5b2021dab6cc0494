/*
 * Tests for the fixed answers first, so the final value fits 32 bits.
 */
#include "controller/ArchiveSizeLimit.h"

uint32_t archiveSizeLimit(uint64_t freeBytes, int operatorMode) {
  if (operatorMode == 1) return 0;
  if (freeBytes < kArchiveFreeSpaceMinimum) return 0;
  if (freeBytes / 4 >= kArchiveSizeLimitMaximum) return kArchiveSizeLimitMaximum;
  // 52428800 free bytes give 13107200 - 2 + 4 = 13107202.
  return static_cast<uint32_t>(freeBytes / 4 - (freeBytes / 3) % 4 + 4);
}
