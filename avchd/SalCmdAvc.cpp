/*
 * Finds the AVCHD streams of a card and gives them out as records and files. scan fills the
 * fragment list through FragmentScan and a joiner, then shapes it. buildArchiveList walks that
 * list, maps the first sector of each chain to its ordinal and may copy streams into the archive;
 * restoreChain and zeroChain turn a sector back into that ordinal, so a stream can be restored
 * only once the listing has reached it. Where both locks are held, m_fragmentsLock is taken before
 * m_chainMapLock.
 */
#include "avchd/SalCmdAvc.h"

#include <cstdio>

#include "avchd/CSpaceBitmap.h"
#include "avchd/FragmentScan.h"
#include "avchd/StreamShaping.h"
#include "common/BoundedText.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"
#include "platform/LastError.h"
#include "platform/SafePath.h"

namespace {

// Sectors per 2048-byte unit; 0 for a sector size that does not divide it.
uint32_t sectorsPerUnit(uint32_t bytesPerSector) {
  return bytesPerSector != 0 && kUnitBytes % bytesPerSector == 0 ? kUnitBytes / bytesPerSector : 0;
}

}  // namespace

// m_stream is declared before m_output and so is already set when it is dereferenced for it; the
// member order must stay that way.
CSalCmdAvc::CSalCmdAvc(uint32_t bytesPerSector)
    : m_bytesPerSector(bytesPerSector),
      m_unitSectors(sectorsPerUnit(bytesPerSector)),
      m_stream(QzSectorStream::GetInstance()),
      m_output(*m_stream, bytesPerSector),
      m_splitLimit(kDefaultSplitLimit) {}

CSalCmdAvc::~CSalCmdAvc() = default;

void CSalCmdAvc::setArchiveFolder(const char* folder) {
  copyBoundedText(m_archiveFolder, sizeof m_archiveFolder, folder ? folder : "");
}

void CSalCmdAvc::setArchiveFileInfo(unsigned long limit, unsigned long count) {
  m_archiveSizeLimit = static_cast<uint32_t>(limit);
  m_archiveFileCount = static_cast<uint32_t>(count);
}

void CSalCmdAvc::scan(const CSpaceBitmap* candidates) {
  if (m_unitSectors == 0) QZ_THROW(ERROR_INVALID_PARAMETER, 70);
  // Waits until a listing or restore under way has let go, since those walk the list that is
  // emptied below.
  const std::unique_lock<std::shared_mutex> rebuilding(m_fragmentsLock);
  {
    // Streams of an earlier scan can no longer be restored.
    std::lock_guard<std::mutex> guard(m_chainMapLock);
    m_chainMap.clear();
  }
  m_fragments.clear();
  m_progress.start(candidates ? candidates->bitCount() : 0);
  if (candidates != nullptr) {
    const auto joiner = makeFragmentJoiner(m_joinerKind, m_fragments, m_bytesPerSector);
    walkCard(*candidates, *joiner);
    // A cancel skips both the joining and the shaping, but the progress is still finished.
    if (!m_cancel) {
      joiner->joinChains1();
      joiner->joinChains2();
      joiner->joinChains3();
    }
  }
  if (!m_cancel) shapeStreams();
  m_progress.finish();
}

void CSalCmdAvc::walkCard(const CSpaceBitmap& candidates, FragmentJoiner& joiner) {
  FragmentScan walk(candidates, *m_stream, m_bytesPerSector, m_cancel, m_progress);
  for (uint64_t sector = 0; sector < candidates.bitCount();) {
    auto fragment = walk.findFragmentStart(sector);
    if (!fragment) return;
    const uint64_t lastUnit = walk.extendFragment(*fragment, sector + m_unitSectors);
    // A fragment whose extension met a cancel is not filed.
    if (m_cancel) return;
    joiner.insertFragment(std::move(fragment));
    m_progress.at(lastUnit);
    sector = lastUnit + m_unitSectors;
  }
}

void CSalCmdAvc::shapeStreams() {
  StreamShaper shaper(m_fragments, *m_stream, m_bytesPerSector, m_splitLimit);
  shaper.dropGraphicsChains();
  shaper.trimLastGop();
  shaper.dropIncompleteChains();
  shaper.sortChainsByMdpm();
  // Splitting comes last, so the size limit applies to chains that are already trimmed and sorted.
  shaper.splitLargeChains();
}

bool CSalCmdAvc::buildArchiveList(const StreamRecordSink& append, CSpaceBitmap* bitmap, AvchdRescue* facade) {
  // Shared, so that a restore can run during the listing; the map needs its own lock because both
  // use it.
  const std::shared_lock<std::shared_mutex> reading(m_fragmentsLock);
  {
    std::lock_guard<std::mutex> guard(m_chainMapLock);
    m_chainMap.clear();
  }
  if (m_fragments.empty()) return true;
  char name[ARCHIVE_FILE_INFO::kArchiveNameCapacity];
  std::snprintf(name, sizeof name, kAvchdArchiveNameFormat, 1);
  std::unique_ptr<platform::FileHandle> archive;
  if (!m_operatorMode) {
    char path[ARCHIVE_FILE_INFO::kNameCapacity];
    if (!platform::combinePath(path, sizeof path, m_archiveFolder, name)) QZ_THROW(platform::lastError(), 119);
    archive = platform::FileHandle::createAlways(path);
    if (!archive) QZ_THROW(platform::lastError(), 119);
  }
  uint32_t ordinal = 0;
  std::shared_ptr<ARCHIVE_FILE_INFO> record;
  const AVC_FRAGMENT* chainStart = nullptr;
  for (const AVC_FRAGMENT* f = m_fragments.first(); f != nullptr; f = f->next) {
    if (record == nullptr) {
      record = std::make_shared<ARCHIVE_FILE_INFO>();
      copyBoundedText(record->fileName, sizeof record->fileName, ".MTS");
      record->rescueKind = RESCUE_KIND_AVCHD_STREAM;
      record->restoreType = RESTORE_FROM_AVCHD;
      record->startPosition = f->startSector;
      // The lead bytes belong to a packet begun before the chain and are not counted. A first
      // fragment of 4096 bytes with a lead of 64 and table copies counts 4032 + 384 = 4416; a
      // second of 2048 without copies makes 6464, cut at the end to 6336, which is 33 whole
      // packets.
      record->fileSize = f->length > f->leadLength ? f->length - f->leadLength : 0;
      record->avchdRescue = facade;
      chainStart = f;
      std::lock_guard<std::mutex> guard(m_chainMapLock);
      // The ordinal counts chains in list order from 0, as writeChainToFile expects. Should two
      // chains begin at one sector, the first stays mapped.
      m_chainMap.emplace(f->startSector, ordinal++);
    } else {
      record->fileSize += f->length;
    }
    if (f->hasPatPmtCopies()) record->fileSize += 2 * kSourcePacketSize;
    // Cleared whether or not the archive takes the stream; a part sector at the end counts as a
    // whole one.
    if (bitmap != nullptr) {
      const uint64_t sectors = (f->length + m_bytesPerSector - 1) / m_bytesPerSector;
      if (sectors <= UINT32_MAX) bitmap->BitOff(f->startSector, static_cast<uint32_t>(sectors));
    }
    if (isChainLast(f)) {
      record->fileSize -= record->fileSize % kSourcePacketSize;
      // The copy may change the record's type, position and size, so it comes before publish.
      if (archive) appendToArchive(*archive, *record, *chainStart, name);
      record->publish();
      append(std::move(record));
      record = nullptr;
    }
    // Records already appended stay with the caller after a cancel.
    if (m_cancel) return false;
  }
  return true;
}

// Copies the stream into the archive when it fits, fill included, below the size limit.
void CSalCmdAvc::appendToArchive(platform::FileHandle& archive, ARCHIVE_FILE_INFO& record, const AVC_FRAGMENT& first,
                                 const char* name) {
  uint64_t length = 0;
  if (!archive.size(length)) QZ_THROW(platform::lastError(), 119);
  const uint64_t filled = filledStreamSize(record.fileSize);
  // filled is bounded on its own first, so that the sums cannot wrap. A stream that brings the
  // archive exactly to its limit still fits; one that does not fit keeps its card record with the
  // start sector.
  if (filled >= (uint64_t{1} << 32) || length + filled > (uint64_t{1} << 32) || length + filled > m_archiveSizeLimit) return;
  uint64_t written = 0;
  if (!m_output.writeChainToHandle(archive, length, written, first, record.fileSize)) return;
  record.restoreType = RESTORE_FROM_ARCHIVE_FILE;
  // The position is now a byte offset in the archive and no longer a sector, and the size set
  // below includes the fill.
  record.startPosition = length;
  copyBoundedText(record.archiveFileName, sizeof record.archiveFileName, name);
  record.fileSize = written;
}

template <class Work>
bool CSalCmdAvc::onChain(uint64_t sector, Work&& work) {
  // During a scan the card's streams are not known; the restore does not wait for it.
  const std::shared_lock<std::shared_mutex> reading(m_fragmentsLock, std::try_to_lock);
  if (!reading.owns_lock()) QZ_THROW(ERROR_INVALID_PARAMETER, 257);
  uint32_t ordinal = 0;
  {
    std::lock_guard<std::mutex> guard(m_chainMapLock);
    const auto it = m_chainMap.find(sector);
    if (it == m_chainMap.end()) QZ_THROW(ERROR_INVALID_PARAMETER, 257);
    ordinal = it->second;
  }
  // The shared lock is held until the work returns, so the ordinal still matches the list, while
  // the map lock is already free for the listing.
  return work(ordinal);
}

bool CSalCmdAvc::restoreChain(uint64_t sector, const char* path, uint64_t requested, int zeroSource) {
  return onChain(sector, [&](uint32_t ordinal) {
    return m_output.writeChainToFile(m_fragments, ordinal, path, requested, zeroSource);
  });
}

bool CSalCmdAvc::zeroChain(uint64_t sector, uint64_t requested) {
  return onChain(sector, [&](uint32_t ordinal) { return m_output.zeroChainOnCard(m_fragments, ordinal, requested); });
}
