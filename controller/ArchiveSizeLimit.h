#pragma once
// How many bytes each engine may copy into its work archive, from the free space of the work
// folder's file system at the start of its phase: a quarter of it, nothing when space is short or in
// operator mode (where nothing is archived), and never more than 512 MiB.
#include <cstdint>

inline constexpr uint32_t kArchiveSizeLimitMaximum = 0x20000000;
inline constexpr uint64_t kArchiveFreeSpaceMinimum = 0x3200000;  // 50 MiB

uint32_t archiveSizeLimit(uint64_t freeBytes, int operatorMode);
