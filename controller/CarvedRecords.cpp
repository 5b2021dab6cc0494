/*
 * Turns a plug-in's cluster answer into a record that the caller still has to publish, and maps a
 * listed file's kind to what the check makes of it. The plug-in record is the chain record with a
 * few fields set on top, so a change to the chain fields reaches both. Nothing here keeps state.
 */
#include "controller/CarvedRecords.h"

#include <cstdio>

#include "common/BoundedText.h"
#include "fatrescue/FATTableInfo.h"

void setDotExtension(FileNameField& name, const char (&extension)[4]) {
  // At most three characters are read, so an extension that fills all four bytes without a
  // terminator does not run on.
  std::snprintf(name, sizeof name, ".%.3s", extension);
}

void copyFileName(FileNameField& name, const char* source) { copyBoundedText(name, sizeof name, source); }

uint64_t sectorOffsetIn(const FATTableInfo& table, const ClusterList& clusters, uint64_t startLBA) {
  // An empty list makes first equal to startLBA and so gives 0. With a first cluster at sector
  // 1000, startLBA 1003 gives 3.
  const uint64_t first = clusters.empty() ? startLBA : table.convertClusterToLBA(clusters.front());
  return startLBA > first ? startLBA - first : 0;
}

std::shared_ptr<ARCHIVE_FILE_INFO> makeChainRecord(const QZ_FILE_FORMAT_CLUSTER_INFO& found,
                                                   std::shared_ptr<ClusterList> clusters, uint64_t sectorOffset,
                                                   E_RESCUE_KIND kind) {
  auto record = std::make_shared<ARCHIVE_FILE_INFO>();
  setDotExtension(record->fileName, found.extension);
  record->fileSize = found.fileSize;
  record->rescueKind = kind;
  record->restoreType = RESTORE_FROM_CLUSTER;
  // Needs a non-empty list, and has to come before the move below, which leaves clusters null.
  record->startPosition = clusters->front();
  record->sectorOffset = sectorOffset;
  record->startOffset = found.startOffset;
  record->clusterList = std::move(clusters);
  return record;
}

std::shared_ptr<ARCHIVE_FILE_INFO> makePluginChainRecord(const QZ_FILE_FORMAT_CLUSTER_INFO& found,
                                                         std::shared_ptr<ClusterList> clusters, uint64_t sectorOffset,
                                                         TandrelPluginInterface& plugin) {
  auto record = makeChainRecord(found, std::move(clusters), sectorOffset, RESCUE_KIND_PLUGIN_RESTORE);
  record->restoreType = RESTORE_SPECIAL_FILE_FORMAT;
  record->pluginClusterRestore = 1;
  // Only the address is kept, so the plug-in must outlive the record's use of it.
  record->restorePlugin = &plugin;
  return record;
}

E_RESCUE_KIND confirmedKind(E_RESCUE_KIND listed) {
  switch (listed) {
    case RESCUE_KIND_EXFAT_BITMAP: return RESCUE_KIND_EXFAT_BITMAP_CHECKED;
    case RESCUE_KIND_EXFAT_FAT: return RESCUE_KIND_EXFAT_FAT_CHECKED;
    case RESCUE_KIND_EXFAT_CONTIGUOUS: return RESCUE_KIND_EXFAT_CONTIGUOUS_CHECKED;
    case RESCUE_KIND_EXFAT_ORPHAN_BITMAP: return RESCUE_KIND_EXFAT_ORPHAN_BITMAP_CHECKED;
    case RESCUE_KIND_EXFAT_ORPHAN: return RESCUE_KIND_EXFAT_ORPHAN_CHECKED;
    default: return RESCUE_KIND_FAT_FORMAT_CHECKED;
  }
}

RecutRule recutRuleOf(E_RESCUE_KIND listed, int operatorMode) {
  switch (listed) {
    case RESCUE_KIND_FAT_ORPHAN_CHAIN: return {true, RESCUE_KIND_FAT_FORMAT_CHECKED, false};
    case RESCUE_KIND_EXFAT_BITMAP:
    case RESCUE_KIND_EXFAT_FAT:
    case RESCUE_KIND_EXFAT_CONTIGUOUS: return {true, confirmedKind(listed), true};
    case RESCUE_KIND_EXFAT_ORPHAN_BITMAP:
    case RESCUE_KIND_EXFAT_ORPHAN: return {true, confirmedKind(listed), false};
    default:
      // The mode counts only for kinds without a case above. Without it the listed file stays
      // visible and the new record is an ordinary carved one.
      if (operatorMode == 1) return {true, RESCUE_KIND_FAT_FORMAT_CHECKED, true};
      return {false, RESCUE_KIND_CARVED, false};
  }
}

bool confirmationRenames(E_RESCUE_KIND listed) {
  // The same three kinds whose listed name recutRuleOf drops while hiding the file; keep the two
  // in step.
  return listed == RESCUE_KIND_FAT_ORPHAN_CHAIN || listed == RESCUE_KIND_EXFAT_ORPHAN_BITMAP ||
         listed == RESCUE_KIND_EXFAT_ORPHAN;
}
