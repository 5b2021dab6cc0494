// The start of each phase: the engines get what the earlier phases found, then the phase's worker.
#include <algorithm>
#include <limits>
#include <vector>

#include "avchd/AvchdRescue.h"
#include "avchd/CSpaceBitmap.h"
#include "common/QzSectorStream.h"
#include "controller/ArchiveSizeLimit.h"
#include "controller/CardScanRecord.h"
#include "controller/ControllerErrors.h"
#include "controller/FileFormatRescue.h"
#include "controller/TandrelController.h"
#include "fatrescue/ArchiveFileControl.h"
#include "fatrescue/FATTableInfo.h"
#include "platform/DiskSpace.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"

namespace {

// The bitmap numbers sectors in 32 bits; sectors beyond are never candidates.
bool fitsBitmap(uint64_t sector) { return sector <= std::numeric_limits<uint32_t>::max(); }

}  // namespace

// Measures the work folder's free space anew at each call, so each phase gets a limit that fits
// what is free when it starts. Throws when the space cannot be read.
uint32_t TandrelController::archiveSizeLimitNow() const {
  platform::DiskSpace space;
  if (!platform::pathDiskSpace(m_archiveFolder, space)) throwControllerError(platform::lastError(), 217);
  return archiveSizeLimit(space.availableToCaller, m_operatorMode);
}

void TandrelController::rescueMedia(RESCUE_MODE mode) {
  try {
    // Taken before the mode is looked at, so an unreadable work folder stops the FAT phase too,
    // although that phase does not use the limit.
    const uint32_t limit = archiveSizeLimitNow();
    switch (mode) {
      case RESCUE_MODE_FAT: startFatRescuePhase(); return;
      case RESCUE_MODE_FILE_FORMAT: startFileFormatPhase(limit); return;
      case RESCUE_MODE_AVCHD: startAvchdPhase(limit); return;
    }
    // Each case above returns, so only a value outside the three modes gets here.
    throwControllerError(ERROR_INVALID_PARAMETER, 306);
  } catch (const QzIOException& error) {
    throw QzIOException(error);
  }
}

std::shared_ptr<ArchiveFileVector> TandrelController::fatFileVector() const {
  return m_fatRescue ? m_fatRescue->getArchiveFileVector() : nullptr;
}

void TandrelController::startFatRescuePhase() {
  m_archiveFileControl->setFATTableInfo(m_fatTableInfo);
  m_fatRescueParam.rescue = m_fatRescue;
  // The two numbers are the source lines reported when the worker cannot be created (254) or
  // cannot be resumed (260).
  startWorker(m_fatRescueThread, FATRescueThread::run, &m_fatRescueParam, 254, 260);
}

void TandrelController::startFileFormatPhase(uint32_t limit) {
  uint64_t lastSector = 0;
  // Dropped first, so that without a FAT engine, or at rescue level 0, the carving gets no table
  // from an earlier run; the plug-ins' check of listed files then does nothing.
  m_fatTableInfo.reset();
  if (m_fatRescue) {
    m_fatRescue->setArchiveFileInfo(limit, m_archiveFileCount);
    lastSector = m_fatRescue->getAvailableLastSector();
    m_rescueLevel = m_fatRescue->getRescueLevel();
    // The carving flags its finds in a copy of its own; the engine's table stays as the analysis left it.
    if (m_rescueLevel != 0)
      if (const auto skipTable = m_fatRescue->getSkipFATTableInfo())
        m_fatTableInfo = std::make_shared<FATTableInfo>(*skipTable);
  }
  // Both are made before the carving starts because the bitmap is handed to the carving engine
  // below, and startAvchdPhase later uses the pair without making either.
  if (m_avchdRescue) {
    m_avchd = std::make_shared<AvchdRescue>();
    m_spaceBitmap = std::make_shared<CSpaceBitmap>(QzSectorStream::GetInstance()->available());
  }
  m_archiveFileControl->setFATTableInfo(m_fatTableInfo);
  if (!m_fileFormatRescue) throwControllerError(ERROR_NOT_ENOUGH_MEMORY, 315);
  FileFormatRescue& engine = *m_fileFormatRescue;
  engine.setDriveLetter(m_driveLetter);
  // A cancel leaves the engine's flag at 1; without this reset the new worker would stop at its
  // first test of it.
  engine.setCancel(0);
  engine.setOperatorMode(m_operatorMode);
  engine.setArchiveFolder(m_archiveFolder);
  engine.setArchiveFileInfo(limit, m_archiveFileCount);
  engine.setFATTableInfo(m_fatTableInfo);
  engine.setSpaceBitmap(m_spaceBitmap);
  engine.setLastSector(lastSector);
  engine.setScanRecord(m_scanRecord);
  engine.setFatFileVector(fatFileVector());
  m_fileFormatParam.fileFormatRescue = m_fileFormatRescue;
  startWorker(m_fileFormatThread, FileFormatRescueThread::run, &m_fileFormatParam, 342, 348);
}

// Runs on the engine and bitmap that startFileFormatPhase made, so that phase has to come first;
// without an engine it throws. The bitmap is narrowed here, before the worker that searches it
// starts.
void TandrelController::startAvchdPhase(uint32_t limit) {
  // Done now and not when the bitmap is made, so that clusters flagged during the carving are
  // taken out as well.
  if (m_fatTableInfo && m_spaceBitmap) setFatTable2BitmapTable(m_fatTableInfo, m_spaceBitmap);
  // The sectors read already in which no stream can begin or go on are not read again.
  if (m_readOnce && m_scanRecord && m_spaceBitmap)
    m_scanRecord->withdrawPacketFreeSectors(*m_spaceBitmap, QzSectorStream::GetInstance()->getNumberOfBytesPerSector());
  m_archiveFileControl->setFATTableInfo(m_fatTableInfo);
  if (!m_avchd) throwControllerError(ERROR_NOT_ENOUGH_MEMORY, 355);
  m_avchd->setCancel(0);
  m_avchd->setOperatorMode(m_operatorMode);
  m_avchd->setArchiveFolder(m_archiveFolder.c_str());
  m_avchd->setArchiveFileInfo(limit, m_archiveFileCount);
  m_avchd->setFatFileVector(fatFileVector());
  // A rebuild uses the same parameter block; starting from an empty one drops the paths it left
  // there.
  m_avchdParam = AvchdRescueThreadParam();
  m_avchdParam.avchdRescue = m_avchd;
  m_avchdParam.spaceBitmap = m_spaceBitmap;
  startWorker(m_avchdThread, AvchdRescueThread::analyzeStreamFile, &m_avchdParam, 376, 382);
}

// What stays set is what the stream salvage searches: the data area outside the clusters of intact
// files, confirmed finds and carved files.
void TandrelController::setFatTable2BitmapTable(const std::shared_ptr<FATTableInfo>& table,
                                                const std::shared_ptr<CSpaceBitmap>& bitmap) {
  if (!table || !bitmap) throwControllerError(ERROR_INVALID_PARAMETER, 1924);
  std::vector<uint8_t> skipTable;
  table->GetFATSkipTable(skipTable);
  const uint32_t sectorsPerCluster = table->getSectorPerCluster();
  const uint64_t dataStart = table->convertClusterToLBA(2);
  // Cluster 2 is the first of the data area, so this clears every sector before it. The count is
  // capped because the bitmap takes 32-bit numbers.
  bitmap->BitOff(0, static_cast<uint32_t>(std::min<uint64_t>(dataStart, std::numeric_limits<uint32_t>::max())));
  // The index is the cluster number itself, so entries 0 and 1, which stand for no data, are
  // passed over. The fetched table only gives the bound; the flag is asked of the table object.
  for (uint32_t cluster = 2; cluster < skipTable.size(); ++cluster) {
    if (table->isSkipAnalyzeCluster(cluster) == 0) continue;
    const uint64_t first = table->convertClusterToLBA(cluster);
    // With 64 sectors per cluster and a first sector of 8384, this clears sectors 8384 to 8447.
    if (fitsBitmap(first)) bitmap->BitOff(static_cast<uint32_t>(first), sectorsPerCluster);
  }
}
