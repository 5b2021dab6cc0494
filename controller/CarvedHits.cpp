// The sizing of the scan's hits by their plug-ins, the records they become, and the copy of a
// record's bytes into the work archive.
#include <algorithm>
#include <cstdio>
#include <new>
#include <numeric>

#include "avchd/CSpaceBitmap.h"
#include "common/QzSectorStream.h"
#include "controller/CarvedRecords.h"
#include "controller/FileFormatRescue.h"
#include "controller/SkipClusterMap.h"
#include "fatrescue/FATTableInfo.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"

namespace {

uint64_t ceilDiv(uint64_t value, uint64_t unit) { return value / unit + (value % unit != 0); }

// The clusters that hold the file from its offsets on; all of them when the size cannot be true.
size_t clustersOfFile(const QZ_FILE_FORMAT_CLUSTER_INFO& found, uint64_t sectorOffset, uint32_t bytesPerSector,
                      uint64_t clusterBytes) {
  const uint64_t lead = sectorOffset * bytesPerSector + found.startOffset;
  if (found.fileSize > UINT64_MAX - lead) return found.clusters->size();
  return static_cast<size_t>(std::min<uint64_t>(found.clusters->size(), ceilDiv(lead + found.fileSize, clusterBytes)));
}

}  // namespace

void FileFormatRescue::rescueFromSector(TandrelPluginInterface& plugin, CarvingArchive* archive,
                                        const QZ_FILE_FORMAT_INFO& candidate) {
  try {
    FileFormatInfoVector found{std::make_shared<QZ_FILE_FORMAT_INFO>(candidate)};
    if (plugin.analyzeFromSector(found) != 1) return;
    for (const auto& file : found) {
      if (!file) continue;
      auto record = std::make_shared<ARCHIVE_FILE_INFO>();
      setDotExtension(record->fileName, file->extension);
      record->fileSize = file->fileSize;
      record->rescueKind = RESCUE_KIND_CARVED;
      record->restoreType = RESTORE_FROM_SECTOR;
      record->startPosition = file->startLBA;
      record->startOffset = file->startOffset;
      record->endLBA = file->endLBA;
      withdrawFromSpaceBitmap(*file);
      if (file->restoreByPlugin == 1) {
        record->rescueKind = RESCUE_KIND_PLUGIN_RESTORE;
        record->restoreType = RESTORE_SPECIAL_FILE_FORMAT;
        record->pluginSectorRestore = 1;
        record->restorePlugin = &plugin;
      } else if (archive) {
        const CardBytes bytes{file->startLBA, nullptr, 0, file->startOffset, file->fileSize};
        if (!archiveFile(*record, *archive, bytes, {415, 426, 426})) {
          cancelPlugins();
          return;
        }
      }
      record->publish();
      m_results.append(record);
    }
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 445);
  }
}

// Carved sectors leave the stream salvage's search, as carved clusters leave it through the skip
// table. Only a file whose bytes on the card are the file has a known extent.
void FileFormatRescue::withdrawFromSpaceBitmap(const QZ_FILE_FORMAT_INFO& found) const {
  if (!m_spaceBitmap || found.restoreByPlugin == 1) return;
  const uint64_t bitmapSectors = m_spaceBitmap->bitCount();
  if (found.startLBA >= bitmapSectors || found.fileSize > UINT64_MAX - found.startOffset) return;
  const uint64_t sectors =
      std::min(ceilDiv(found.startOffset + found.fileSize, bytesPerSector()), bitmapSectors - found.startLBA);
  if (sectors != 0) m_spaceBitmap->BitOff(static_cast<uint32_t>(found.startLBA), static_cast<uint32_t>(sectors));
}

void FileFormatRescue::rescueFromCluster(TandrelPluginInterface& plugin, CarvingArchive* archive,
                                         const QZ_FILE_FORMAT_INFO& candidate) {
  try {
    // A picture's region may reach the card's end, but the file itself rarely runs far: the plug-in
    // is offered the free clusters of a bounded stretch first, and the whole region only when the
    // file it finds there needs the stretch to its end, or when it finds none.
    const uint32_t clusterLimit = firstOfferClusters();
    CandidateClusters offer = candidateClusters(candidate.startLBA, candidate.endLBA, clusterLimit);
    if (!offer.clusters) return;
    FileFormatClusterInfoVector found = analyzeChain(plugin, candidate, offer.clusters);
    if (offer.cut && (found.empty() || needsEveryCluster(found))) {
      offer = candidateClusters(candidate.startLBA, candidate.endLBA, UINT32_MAX);
      found = analyzeChain(plugin, candidate, offer.clusters);
    }
    for (const auto& file : found)
      if (file && file->clusters && !file->clusters->empty() && !takeClusterFile(*file, plugin, archive)) return;
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 755);
  }
}

// The found files of one offer of clusters; empty when the plug-in answers anything but 1.
FileFormatClusterInfoVector FileFormatRescue::analyzeChain(TandrelPluginInterface& plugin,
                                                           const QZ_FILE_FORMAT_INFO& candidate,
                                                           std::shared_ptr<ClusterList> clusters) const {
  auto chain = std::make_shared<QZ_FILE_FORMAT_CLUSTER_INFO>();
  chain->clusters = std::move(clusters);
  chain->fatTableInfo = m_fatTableInfo;
  chain->startLBA = candidate.startLBA;
  chain->startOffset = candidate.startOffset;
  chain->lastSector = candidate.lastSector;
  chain->bytesPerSector = candidate.bytesPerSector;
  FileFormatClusterInfoVector found{chain};
  if (plugin.analyzeFromCluster(found) != 1) found.clear();
  return found;
}

// A found file that needs every cluster it was given may have been cut short by the offer's bound.
bool FileFormatRescue::needsEveryCluster(const FileFormatClusterInfoVector& found) const {
  const uint64_t clusterBytes = uint64_t{bytesPerSector()} * m_fatTableInfo->getSectorPerCluster();
  for (const auto& file : found) {
    if (!file || !file->clusters || file->clusters->empty()) continue;
    const uint64_t sectorOffset = sectorOffsetIn(*m_fatTableInfo, *file->clusters, file->startLBA);
    if (clustersOfFile(*file, sectorOffset, bytesPerSector(), clusterBytes) >= file->clusters->size()) return true;
  }
  return false;
}

uint32_t FileFormatRescue::firstOfferClusters() const {
  const uint64_t clusterBytes = uint64_t{bytesPerSector()} * m_fatTableInfo->getSectorPerCluster();
  const uint64_t clusters = m_firstOfferBytes / std::max<uint64_t>(1, clusterBytes);
  return static_cast<uint32_t>(std::clamp<uint64_t>(clusters, 1, UINT32_MAX));
}

// The free clusters from the one holding startLBA to the one holding endLBA, at most limit of them.
// A hit in a cluster already taken is kept only when it starts inside that cluster and the file can
// go on in the next.
FileFormatRescue::CandidateClusters FileFormatRescue::candidateClusters(uint64_t startLBA, uint64_t endLBA,
                                                                        uint32_t limit) const {
  const uint32_t first = m_fatTableInfo->convertLBAToCluster(startLBA);
  const uint32_t last = m_fatTableInfo->convertLBAToCluster(endLBA);
  if (first < 2 || last < first) return {};
  if (m_skip->isSkipped(first)) {
    if (startLBA == m_fatTableInfo->convertClusterToLBA(first)) return {};
    if (first != last && m_skip->isSkipped(first + 1)) return {};
  }
  // Clusters beyond the table are taken all the same.
  const auto end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{last} + 1, m_fatTableInfo->getFATNumberOfIndex()));
  auto clusters = std::make_shared<ClusterList>();
  clusters->reserve(std::min<uint64_t>(limit, end > first ? end - first : 1));
  clusters->push_back(first);
  uint32_t cluster = m_skip->nextFree(first + 1, end);
  while (cluster < end && clusters->size() < limit) {
    const uint64_t room = limit - clusters->size();
    const auto runEnd = static_cast<uint32_t>(std::min<uint64_t>(m_skip->nextSkipped(cluster, end), cluster + room));
    const size_t filled = clusters->size();
    clusters->resize(filled + (runEnd - cluster));
    std::iota(clusters->begin() + static_cast<ptrdiff_t>(filled), clusters->end(), cluster);
    cluster = m_skip->nextFree(runEnd, end);
  }
  return {std::move(clusters), cluster < end};
}

// Trims a found file to the clusters it needs, takes them and records it; false on cancel.
bool FileFormatRescue::takeClusterFile(QZ_FILE_FORMAT_CLUSTER_INFO& found, TandrelPluginInterface& plugin,
                                       CarvingArchive* archive) {
  const uint64_t clusterBytes = uint64_t{bytesPerSector()} * m_fatTableInfo->getSectorPerCluster();
  const uint64_t sectorOffset = sectorOffsetIn(*m_fatTableInfo, *found.clusters, found.startLBA);
  const size_t kept = clustersOfFile(found, sectorOffset, bytesPerSector(), clusterBytes);
  if (kept == 0) return true;
  auto clusters = std::make_shared<ClusterList>(found.clusters->begin(), found.clusters->begin() + kept);
  m_skip->flag(*clusters);

  std::shared_ptr<ARCHIVE_FILE_INFO> record;
  if (found.restoreByPlugin == 1) {
    record = makePluginChainRecord(found, clusters, sectorOffset, plugin);
  } else {
    record = makeChainRecord(found, clusters, sectorOffset, RESCUE_KIND_CARVED);
    const CardBytes bytes{0, clusters.get(), sectorOffset, found.startOffset, found.fileSize};
    if (archive && !archiveFile(*record, *archive, bytes, {719, 730, 670})) {
      cancelPlugins();
      return false;
    }
  }
  record->publish();
  m_results.append(record);
  return true;
}

// Copies the bytes to the archive's end when they fit, and relabels the record only once all of
// them are there; false when cancel stopped the copy.
bool FileFormatRescue::archiveFile(ARCHIVE_FILE_INFO& record, CarvingArchive& archive, const CardBytes& bytes,
                                   const ArchiveLines& lines) {
  const uint32_t bps = bytesPerSector();
  uint64_t current = 0;
  if (!archive.size(current)) fail(platform::lastError(), lines.size);
  if (!fitsInArchive(current, bytes.size)) return true;
  const uint64_t clusterBytes = m_fatTableInfo ? uint64_t{bps} * m_fatTableInfo->getSectorPerCluster() : 0;
  // A chain shorter than the file would leave the archive short of the file's bytes.
  if (bytes.clusters &&
      !clustersHoldFile(bytes.clusters->size(), clusterBytes, bytes.sectorOffset, bytes.startOffset, bps, bytes.size))
    return true;
  ArchiveCopier copier(*m_stream, archive, m_readBuffer, bps, m_cancel);
  const ArchiveCopyOutcome outcome =
      bytes.clusters ? copier.copyChain(bytes, *m_fatTableInfo, current)
                     : copier.copyRun(bytes, current, std::max<uint32_t>(1, CarvingScan::kUnitBytes / bps),
                                      getAvailableLastSector());
  if (outcome.result == ArchiveCopyResult::Cancelled) return false;
  if (outcome.result == ArchiveCopyResult::PastLastSector) fail(ERROR_INVALID_DATA, 349);
  if (outcome.result == ArchiveCopyResult::WriteFailed) {
    const uint64_t firstClusterPart = clusterBytes - std::min(clusterBytes, bytes.sectorOffset * bps);
    const bool inFirstCluster = bytes.clusters && bytes.sectorOffset != 0 && outcome.written < firstClusterPart;
    fail(platform::lastError(), inFirstCluster ? lines.firstClusterWrite : lines.write);
  }
  std::snprintf(record.archiveFileName, sizeof record.archiveFileName, "%s", archive.name());
  record.restoreType = RESTORE_FROM_ARCHIVE_FILE;
  record.startPosition = current;
  return true;
}
