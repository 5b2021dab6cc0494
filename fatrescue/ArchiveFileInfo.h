#pragma once
// The record of one found file, whoever found it (the file-system passes, the carving engine, the
// AVCHD salvage): its names and size, how it was found, how its bytes are written out, and where
// they are. Records are created with every field zero, held by shared pointer, and changed in place
// by later passes, so every holder sees the change.
//
// A writer fills every other field first and publishes the record last (publish()); a reader on
// another thread that sees isReady() also sees the rest. excluded and rescueKind may still change
// after publication, so they are atomic too.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TandrelPluginInterface;
class AvchdRescue;

// Cluster numbers of a file, in file order.
using ClusterList = std::vector<uint32_t>;

enum E_RESTORE_TYPE : uint32_t {
  RESTORE_FROM_ARCHIVE_FILE = 0,
  RESTORE_FROM_CLUSTER = 1,
  RESTORE_FROM_SECTOR = 2,
  RESTORE_SPECIAL_FILE_FORMAT = 3,
  RESTORE_FROM_AVCHD = 4,
};

enum E_RESCUE_KIND : uint32_t {
  RESCUE_KIND_FAT_CHAIN = 0,
  RESCUE_KIND_FAT_FORMAT_CHECKED = 1,
  RESCUE_KIND_CARVED = 2,
  RESCUE_KIND_FAT_ORPHAN_CHAIN = 3,
  RESCUE_KIND_PLUGIN_RESTORE = 4,
  RESCUE_KIND_FAT_CONTIGUOUS = 5,
  RESCUE_KIND_FAT_CONTIGUOUS_SCAN = 6,
  RESCUE_KIND_EXFAT_FAT_BITMAP = 101,
  RESCUE_KIND_EXFAT_BITMAP_CHECKED = 102,
  RESCUE_KIND_EXFAT_FAT_CHECKED = 103,
  RESCUE_KIND_EXFAT_CONTIGUOUS_CHECKED = 104,
  RESCUE_KIND_EXFAT_ORPHAN_BITMAP_CHECKED = 105,
  RESCUE_KIND_EXFAT_ORPHAN_CHECKED = 106,
  RESCUE_KIND_EXFAT_BITMAP_CLUSTER_CHECKED = 107,
  RESCUE_KIND_EXFAT_BITMAP = 108,
  RESCUE_KIND_EXFAT_FAT = 109,
  RESCUE_KIND_EXFAT_CONTIGUOUS = 110,
  RESCUE_KIND_EXFAT_ORPHAN_BITMAP = 111,
  RESCUE_KIND_EXFAT_ORPHAN = 112,
  RESCUE_KIND_EXFAT_BITMAP_CLUSTER = 113,
  RESCUE_KIND_AVCHD_STREAM = 201,
};

// The kinds the controller holds back to the end of the analysis and the AVCHD overlap check may drop.
constexpr bool isUncertainRescueKind(E_RESCUE_KIND kind) {
  switch (kind) {
    case RESCUE_KIND_FAT_ORPHAN_CHAIN:
    case RESCUE_KIND_FAT_CONTIGUOUS:
    case RESCUE_KIND_FAT_CONTIGUOUS_SCAN:
    case RESCUE_KIND_EXFAT_BITMAP:
    case RESCUE_KIND_EXFAT_FAT:
    case RESCUE_KIND_EXFAT_CONTIGUOUS:
    case RESCUE_KIND_EXFAT_ORPHAN_BITMAP:
    case RESCUE_KIND_EXFAT_ORPHAN:
    case RESCUE_KIND_EXFAT_BITMAP_CLUSTER: return true;
    default: return false;
  }
}

struct ARCHIVE_FILE_INFO {
  static constexpr unsigned kArchiveNameCapacity = 32;
  static constexpr unsigned kNameCapacity = 260;

  char archiveFileName[kArchiveNameCapacity] = {};
  char fileName[kNameCapacity] = {};
  char longFileName[kNameCapacity] = {};
  uint64_t fileSize = 0;
  // By restore type: 0 offset in the work archive; 1 first cluster; 2, 3, 4 first sector.
  uint64_t startPosition = 0;
  uint64_t sectorOffset = 0;  // sectors from the first cluster's first sector to the file's first sector
  uint64_t startOffset = 0;   // the file's first byte inside its first sector
  uint64_t endLBA = 0;        // last sector a carved file without cluster list may occupy
  E_RESTORE_TYPE restoreType = RESTORE_FROM_ARCHIVE_FILE;
  std::atomic<E_RESCUE_KIND> rescueKind{RESCUE_KIND_FAT_CHAIN};
  std::shared_ptr<ClusterList> clusterList;
  std::atomic<uint32_t> excluded{0};
  std::atomic<uint32_t> ready{0};
  uint32_t pluginSectorRestore = 0;
  uint32_t pluginClusterRestore = 0;
  TandrelPluginInterface* restorePlugin = nullptr;  // not owned; outlives every record
  AvchdRescue* avchdRescue = nullptr;               // not owned

  void publish() { ready.store(1, std::memory_order_release); }
  bool isReady() const { return ready.load(std::memory_order_acquire) != 0; }
  bool isExcluded() const { return excluded.load() != 0; }
};

using ArchiveFileVector = std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>>;

// The work archives' names, formatted with the archive number (always 1): headerless files in the
// work folder holding the found files' bytes back to back, indexed only by the records.
inline constexpr const char* kFATArchiveNameFormat = "FAT%04d.BIN";
inline constexpr const char* kFileArchiveNameFormat = "FILE%04d.BIN";
inline constexpr const char* kAvchdArchiveNameFormat = "AVCHD%04d.BIN";
