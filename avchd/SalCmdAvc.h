#pragma once
// The stream scanner of the AVCHD facade: walks the candidate sectors of a card for runs of
// AVCHD source packets, joins them into chains and shapes the chains into playable streams; then
// lists each chain as a found file, copies what fits into the work archive, and writes a chain out
// as a stream file when it is saved. A restore may run while the listing goes on; while a scan
// rebuilds the chains, no stream can be restored.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "avchd/FragmentJoiner.h"
#include "avchd/FragmentList.h"
#include "avchd/OutputManager.h"
#include "avchd/ScanProgress.h"
#include "fatrescue/ArchiveFileInfo.h"

class AvchdRescue;
class CSpaceBitmap;
class QzSectorStream;
namespace platform {
class FileHandle;
}

// Receives each listed stream, complete and published; the caller guards its own list.
using StreamRecordSink = std::function<void(std::shared_ptr<ARCHIVE_FILE_INFO>)>;

class CSalCmdAvc {
 public:
  explicit CSalCmdAvc(uint32_t bytesPerSector);
  ~CSalCmdAvc();
  CSalCmdAvc(const CSalCmdAvc&) = delete;
  CSalCmdAvc& operator=(const CSalCmdAvc&) = delete;

  void setCancel(int flag) { m_cancel = flag; }
  int getCancel() const { return m_cancel; }
  // In operator mode no work archive is made.
  void setOperatorMode(int flag) { m_operatorMode = flag; }
  void setArchiveFolder(const char* folder);
  // The archive's size limit in bytes; the count is kept and not used.
  void setArchiveFileInfo(unsigned long limit, unsigned long count);

  // Builds the chain list from the set sectors of candidates (which it does not change). A sector
  // size that does not divide the 2048-byte unit gives no salvage: code 87.
  void scan(const CSpaceBitmap* candidates);
  unsigned long getProgress() const { return m_progress.percent(); }
  const FragmentList& fragments() const { return m_fragments; }

  // One record of kind 201 per chain, given to append in list order; the chains' sectors are cleared
  // in bitmap; outside operator mode every stream that fits is copied into "AVCHD0001.BIN" in the
  // archive folder. False when cancelled.
  bool buildArchiveList(const StreamRecordSink& append, CSpaceBitmap* bitmap, AvchdRescue* facade);
  // Writes the stream that begins at sector to path: requested bytes of it and its fill; with
  // zeroSource the card bytes copied are overwritten with zeros.
  bool restoreChain(uint64_t sector, const char* path, uint64_t requested, int zeroSource);
  // Overwrites with zeros the card bytes that restoreChain copies for the same stream and size.
  bool zeroChain(uint64_t sector, uint64_t requested);
  unsigned long getRestoreProgress() const { return m_output.getProgress(); }
  void resetRestoreProgress() { m_output.resetProgress(); }

  // For the tests: the joiner that files the fragments, and the size at which streams are split.
  void setJoinerKind(JoinerKind kind) { m_joinerKind = kind; }
  void setSplitLimit(uint64_t bytes) { m_splitLimit = bytes; }

 private:
  // The work on the stream that begins at sector, with the chains held unchanged meanwhile.
  template <class Work>
  bool onChain(uint64_t sector, Work&& work);
  void walkCard(const CSpaceBitmap& candidates, FragmentJoiner& joiner);
  void shapeStreams();
  void appendToArchive(platform::FileHandle& archive, ARCHIVE_FILE_INFO& record, const AVC_FRAGMENT& first,
                       const char* name);

  uint32_t m_bytesPerSector;
  uint32_t m_unitSectors;
  const QzSectorStream* m_stream;
  std::atomic<int> m_cancel{0};
  std::atomic<int> m_operatorMode{0};
  ScanProgress m_progress;
  std::shared_mutex m_fragmentsLock;  // held by a scan alone, shared by the listing and a restore
  FragmentList m_fragments;
  OutputManager m_output;
  std::mutex m_chainMapLock;
  std::map<uint64_t, uint32_t> m_chainMap;  // first sector of each listed chain to its ordinal
  char m_archiveFolder[ARCHIVE_FILE_INFO::kNameCapacity] = {};
  uint32_t m_archiveSizeLimit = 0x20000000;
  uint32_t m_archiveFileCount = 1;
  JoinerKind m_joinerKind = JoinerKind::Indexed;
  uint64_t m_splitLimit;
};
