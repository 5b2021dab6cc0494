// The controller's side of the merges: which engine list is merged when, under which lock.
#include "avchd/AvchdRescue.h"
#include "common/ZarnCriticalSection.h"
#include "controller/FileFormatRescue.h"
#include "controller/RescueFileMerge.h"
#include "controller/TandrelController.h"

// Both are asked before the list's lock is taken: the facade takes a lock of its own for them,
// which it also holds while its engine, and with it the list's lock, goes away.
std::shared_ptr<ArchiveFileVector> TandrelController::fatListAndLock(ZarnCriticalSection*& section) const {
  if (!m_fatRescue) return nullptr;
  section = m_fatRescue->getCriticalSection();
  return m_fatRescue->getArchiveFileVector();
}

unsigned int TandrelController::entryArchiveFileListFromFATRescueFiles() {
  if (!m_rescueFiles) return 0;
  ZarnCriticalSection* section = nullptr;
  const auto list = fatListAndLock(section);
  if (list && section) {
    // The engine's worker appends under this lock; the vector must not move while it is read.
    const ZarnCriticalSectionLock hold(*section);
    m_fatListIndex = mergeFatRecords(*list, m_fatListIndex, {m_avchdRescue != 0, m_operatorMode == 1}, *m_rescueFiles);
  }
  return static_cast<unsigned int>(m_rescueFiles->size());
}

void TandrelController::mergeFileFormatList() {
  if (!m_rescueFiles) return;
  const auto list = m_fileFormatRescue->getArchiveFileVector();
  m_fileFormatListIndex = mergeCarvedRecords(*list, m_fileFormatListIndex, *m_rescueFiles);
}

void TandrelController::mergeAvchdList() {
  if (!m_rescueFiles) return;
  if (const auto list = m_avchd->getArchiveFileVector())
    m_avchdListIndex = mergeReadyRecords(*list, m_avchdListIndex, *m_rescueFiles);
}

void TandrelController::mergeHeldBackFatRecords() {
  ZarnCriticalSection* section = nullptr;
  const auto list = fatListAndLock(section);
  if (!m_rescueFiles || !list || !section) return;
  const ZarnCriticalSectionLock hold(*section);
  mergeHeldBackRecords(
      *list, m_operatorMode == 1,
      [this](const std::shared_ptr<ClusterList>& clusters) { return isIncludeClusterInFileFormatVector(clusters) == 1; },
      *m_rescueFiles);
}

int TandrelController::isIncludeCluster(const std::shared_ptr<ClusterList>& first,
                                        const std::shared_ptr<ClusterList>& second) const {
  return first && second && clustersOverlap(*first, *second) ? 1 : 0;
}

int TandrelController::isIncludeClusterInFileFormatVector(const std::shared_ptr<ClusterList>& clusters) const {
  if (!clusters || !m_fileFormatRescue) return 0;
  return m_fileFormatRescue->isIncludeCarvedCluster(*clusters);
}
