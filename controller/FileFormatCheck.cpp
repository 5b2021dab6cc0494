// The plug-ins' check of the files the file-system analysis listed, and the copy of the records it
// adds into the work archive.
#include <cstring>
#include <new>

#include "common/QzSectorStream.h"
#include "controller/CarvedRecords.h"
#include "controller/CarvingArchive.h"
#include "controller/FileFormatRescue.h"
#include "fatrescue/FATTableInfo.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"

namespace {

// Listed kinds the plug-ins are not asked about: live entries and lone bitmap clusters.
bool isCheckedKind(E_RESCUE_KIND kind) {
  return kind != RESCUE_KIND_FAT_CHAIN && kind != RESCUE_KIND_EXFAT_FAT_BITMAP &&
         kind != RESCUE_KIND_EXFAT_BITMAP_CLUSTER;
}

}  // namespace

// Asks the plug-ins about each listed file that has clusters, testing for a cancel between files.
// Running out of memory ends the check and is handed to fail instead of leaving the method as an
// exception.
void FileFormatRescue::checkFatFiles() {
  if (!m_fatFiles || !m_fatTableInfo) return;
  try {
    for (const auto& item : *m_fatFiles) {
      if (cancelled()) {
        cancelPlugins();
        return;
      }
      if (item && isCheckedKind(item->rescueKind) && item->clusterList && !item->clusterList->empty())
        checkFatFile(*item);
    }
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 1285);
  }
}

// Works in two steps: a plug-in first judges the file's first sector alone, and only if it accepts
// that is it given the whole cluster chain to analyze. The cluster list must not be empty, which
// checkFatFiles ensures.
void FileFormatRescue::checkFatFile(ARCHIVE_FILE_INFO& item) {
  const uint32_t bps = bytesPerSector();
  const uint64_t firstSector = m_fatTableInfo->convertClusterToLBA(item.clusterList->front());
  std::vector<unsigned char>& buffer = bufferOf(bps);
  const uint32_t got = m_stream->ReadSector(buffer.data(), bps, firstSector, 1, true);
  // After a short read the buffer's tail could still hold bytes from an earlier read, which a
  // plug-in might take for this file's: with 512-byte sectors and 0 bytes read, the whole sector
  // becomes zeros.
  if (got < bps) std::memset(buffer.data() + got, 0, bps - got);

  for (const auto& plugin : m_plugins) {
    if (cancelled()) {
      cancelPlugins();
      return;
    }
    if (plugin->instance->checkFileFormat(buffer.data(), bps) != 1) continue;
    // Each plug-in gets a chain of its own, so that no answer can change the listed file's.
    auto candidate = std::make_shared<QZ_FILE_FORMAT_CLUSTER_INFO>();
    candidate->clusters = std::make_shared<ClusterList>(*item.clusterList);
    candidate->fatTableInfo = m_fatTableInfo;
    candidate->startLBA = firstSector;
    candidate->lastSector = getAvailableLastSector();
    candidate->bytesPerSector = bps;
    FileFormatClusterInfoVector found{candidate};
    // An answer of 0 means nothing was found. Otherwise the plug-in may have changed or extended
    // the list, so every entry with clusters is taken, and the remaining plug-ins are still asked.
    if (plugin->instance->analyzeFromCluster(found) == 0) continue;
    for (const auto& file : found)
      if (file && file->clusters && !file->clusters->empty()) takeCheckedFile(item, *file, *plugin->instance);
  }
}

// Has three outcomes: a file the plug-in restores itself gets a new record and the listed one is
// excluded; an equal size confirms the listed record in place; a different size adds a recut
// record, and the rule decides whether the listed one stays.
void FileFormatRescue::takeCheckedFile(ARCHIVE_FILE_INFO& item, const QZ_FILE_FORMAT_CLUSTER_INFO& found,
                                       TandrelPluginInterface& plugin) {
  const uint64_t sectorOffset = sectorOffsetIn(*m_fatTableInfo, *found.clusters, found.startLBA);
  // Kept apart because the confirmation overwrites the item's kind before the renaming rule is
  // asked about the old one.
  const E_RESCUE_KIND listedKind = item.rescueKind;
  if (found.restoreByPlugin == 1) {
    item.excluded = 1;
    auto record = makePluginChainRecord(found, found.clusters, sectorOffset, plugin);
    if (item.fileName[0]) copyFileName(record->fileName, item.fileName);
    copyFileName(record->longFileName, item.longFileName);
    m_results.append(record);
  } else if (found.fileSize == item.fileSize) {
    item.rescueKind = confirmedKind(listedKind);
    if (confirmationRenames(listedKind) || !item.fileName[0]) setDotExtension(item.fileName, found.extension);
  } else {
    const RecutRule rule = recutRuleOf(listedKind, m_operatorMode);
    auto record = makeChainRecord(found, found.clusters, sectorOffset, rule.kind);
    if (rule.keepsListedName && item.fileName[0]) copyFileName(record->fileName, item.fileName);
    copyFileName(record->longFileName, item.longFileName);
    if (rule.excludeListed) item.excluded = 1;
    m_results.append(record);
  }
  // Flagged in all three outcomes, so that the later cluster scan passes over these clusters.
  m_fatTableInfo->SetFATSkipTable(*found.clusters, 1);
}

// Without an archive the records are published uncopied, as are those a plug-in restores itself.
void FileFormatRescue::archiveCheckedFiles(CarvingArchive* archive) {
  for (const auto& record : m_results.snapshot()) {
    if (archive && record->rescueKind != RESCUE_KIND_PLUGIN_RESTORE) {
      const CardBytes bytes{0, record->clusterList.get(), record->sectorOffset, record->startOffset, record->fileSize};
      // A cancel leaves this record and the later ones unready.
      if (!archiveFile(*record, *archive, bytes, {881, 892, 892})) return;
    }
    // Comes after the copy, so that a record is not marked ready before its bytes are in the
    // archive.
    m_results.publish(*record);
  }
}
