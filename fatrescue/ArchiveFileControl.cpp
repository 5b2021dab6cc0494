#include "fatrescue/ArchiveFileControl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "avchd/AvchdRescue.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "fatrescue/FATRescue.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/FileOnCard.h"
#include "fatrescue/RestoreFileName.h"
#include "fatrescue/TandrelPluginInterface.h"
#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/LastError.h"
#include "platform/PartFile.h"
#include "platform/SafePath.h"

namespace {

constexpr size_t kFirstBufferBytes = 0x20000;
// Archive copies and sector runs move this much per step.
constexpr uint32_t kStepBytes = 0x10000;
// Work archives hold files below 4 GiB only.
constexpr uint64_t kArchivedFileLimit = 0x100000000ull;

constexpr uint32_t kCopiedProgress = 90;
constexpr uint32_t kPluginStartedProgress = 10;
constexpr uint32_t kFinishedProgress = 99;

void writeAll(platform::FileHandle& output, uint64_t offset, const unsigned char* bytes, uint32_t length,
              unsigned long line) {
  uint32_t written = 0;
  if (!output.writeAt(offset, bytes, length, written)) QZ_THROW(platform::lastError(), line);
}

// The card's sector size; a closed stream raises 21.
uint32_t cardSectorSize() { return QzSectorStream::GetInstance()->getDefaultNumberOfBytesPerSector(); }

}  // namespace

ArchiveFileControl::ArchiveFileControl() = default;
ArchiveFileControl::~ArchiveFileControl() = default;

void ArchiveFileControl::init(char driveLetter, const char* tempFolder, const std::shared_ptr<FATRescue>& fatRescue,
                              int operatorMode) {
  try {
    m_driveLetter = driveLetter;
    if (tempFolder) m_tempFolder = tempFolder;
    if (fatRescue) m_fatRescue = fatRescue;
    setOperatorMode(operatorMode);
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 199);
  }
}

void ArchiveFileControl::setArchiveFileList(const std::shared_ptr<ArchiveFileVector>& fileList) {
  m_fileList = fileList;
}
void ArchiveFileControl::setFATTableInfo(const std::shared_ptr<FATTableInfo>& tableInfo) { m_tableInfo = tableInfo; }
void ArchiveFileControl::setFATRescue(const std::shared_ptr<FATRescue>& fatRescue) { m_fatRescue = fatRescue; }
void ArchiveFileControl::setTempFolder(const char* folder) { m_tempFolder = folder ? folder : ""; }
void ArchiveFileControl::setCancel(int cancel) { m_cancel = cancel; }
int ArchiveFileControl::getCancel() const { return m_cancel; }
void ArchiveFileControl::setRestoreProgress(uint32_t progress) { m_restoreProgress = progress; }
uint32_t ArchiveFileControl::getRestoreProgress() const {
  if (const AvchdRescue* engine = m_avchdRescue) return static_cast<uint32_t>(engine->getRestoreFileProgress());
  return m_restoreProgress;
}

unsigned ArchiveFileControl::getCountOfFiles() const {
  return m_fileList ? static_cast<unsigned>(m_fileList->size()) : 0;
}

void ArchiveFileControl::getRestoreFileName(unsigned index, char* out) const {
  if (!out || index >= getCountOfFiles() || !(*m_fileList)[index]) QZ_THROW(ERROR_INVALID_PARAMETER, 215);
  const std::string name = makeRestoreFileName((*m_fileList)[index]->fileName);
  if (!platform::combinePath(out, kPathCapacity, m_tempFolder.c_str(), name.c_str()))
    QZ_THROW(platform::lastError(), 219);
}

bool ArchiveFileControl::restoreFile(unsigned index, char* path) {
  if (!path || index >= getCountOfFiles() || !(*m_fileList)[index]) QZ_THROW(ERROR_INVALID_PARAMETER, 73);
  try {
    if (m_buffer.empty()) m_buffer.resize(kFirstBufferBytes);
    m_cancel = 0;
    m_restoreProgress = 0;
    switch ((*m_fileList)[index]->restoreType) {
      case RESTORE_FROM_ARCHIVE_FILE: return restoreFromArchiveFile(index, path);
      case RESTORE_FROM_CLUSTER: return restoreFromCluster(index, path);
      case RESTORE_FROM_SECTOR: return restoreFromSector(index, path);
      case RESTORE_SPECIAL_FILE_FORMAT: return restoreSpecialFileFormat(index, path);
      case RESTORE_FROM_AVCHD: restoreFromAVCHD(index, path); return true;
      default: return true;  // no way to write it: nothing is written
    }
  } catch (const QzIOException& error) {
    throw QzIOException(error);
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 114);
  } catch (...) {
    QZ_THROW(kErrorUnexpected, 118);
  }
}

// The record, held for the whole restore.
std::shared_ptr<ARCHIVE_FILE_INFO> ArchiveFileControl::recordOf(unsigned index, E_RESTORE_TYPE type,
                                                                unsigned long indexLine, unsigned long typeLine) const {
  if (index >= getCountOfFiles() || !(*m_fileList)[index]) QZ_THROW(ERROR_INVALID_PARAMETER, indexLine);
  std::shared_ptr<ARCHIVE_FILE_INFO> record = (*m_fileList)[index];
  if (record->restoreType != type) QZ_THROW(ERROR_INVALID_PARAMETER, typeLine);
  return record;
}

// The caller's path, or, when it is empty, the record's restore name in the work folder, written back
// into the caller's buffer.
std::string ArchiveFileControl::outputPath(const ARCHIVE_FILE_INFO& record, char* path, unsigned long line) const {
  if (path[0] == '\0') {
    const std::string name = makeRestoreFileName(record.fileName);
    if (!platform::combinePath(path, kPathCapacity, m_tempFolder.c_str(), name.c_str()))
      QZ_THROW(platform::lastError(), line);
  }
  return path;
}

bool ArchiveFileControl::isInWorkFolder(const std::string& path) const {
  const size_t folder = m_tempFolder.size();
  return folder != 0 && path.size() > folder && path.compare(0, folder, m_tempFolder) == 0 &&
         path.find('/', folder) == std::string::npos;
}

// A file of our own in the work folder (an earlier copy for a preview) makes way for the new one;
// anywhere else a file that has the name is never replaced.
std::unique_ptr<platform::PartFile> ArchiveFileControl::startOutput(const std::string& path, unsigned long line) const {
  if (isInWorkFolder(path) && !platform::removePlainFile(path)) QZ_THROW(platform::lastError(), line);
  std::unique_ptr<platform::PartFile> part = platform::PartFile::beside(path);
  if (!part) QZ_THROW(platform::lastError(), line);
  return part;
}

void ArchiveFileControl::finishOutput(platform::PartFile& part, unsigned long line) {
  if (!part.moveIntoPlace()) QZ_THROW(platform::lastError(), line);
}

std::vector<unsigned char>& ArchiveFileControl::bufferOf(size_t bytes) {
  if (m_buffer.size() < bytes) m_buffer.resize(bytes);
  return m_buffer;
}

// An empty file counts as wholly copied.
void ArchiveFileControl::reportCopied(uint64_t copied, uint64_t fileSize) {
  m_restoreProgress = fileSize == 0 ? kCopiedProgress : static_cast<uint32_t>(copied * kCopiedProgress / fileSize);
}

bool ArchiveFileControl::restoreFromArchiveFile(unsigned index, char* path) {
  const auto held = recordOf(index, RESTORE_FROM_ARCHIVE_FILE, 354, 359);
  const ARCHIVE_FILE_INFO& record = *held;
  if (record.archiveFileName[0] == '\0') QZ_THROW(ERROR_INVALID_PARAMETER, 359);
  char archivePath[kPathCapacity];
  if (!platform::combinePath(archivePath, sizeof archivePath, m_tempFolder.c_str(), record.archiveFileName))
    QZ_THROW(platform::lastError(), 377);
  const auto archive = platform::FileHandle::openExisting(archivePath, false);
  uint64_t archiveBytes = 0;
  if (!archive || !archive->size(archiveBytes)) QZ_THROW(platform::lastError(), 377);
  // Every byte of the file must lie in the archive, or the output would come out short.
  const uint64_t fileSize = record.fileSize;
  const uint64_t start = record.startPosition;
  if (fileSize >= kArchivedFileLimit || start > archiveBytes || fileSize > archiveBytes - start)
    QZ_THROW(ERROR_SEEK_ON_DEVICE, 385);

  const auto part = startOutput(outputPath(record, path, 406), 406);
  const auto output = platform::FileHandle::createNew(part->path());
  if (!output) QZ_THROW(platform::lastError(), 406);
  std::vector<unsigned char>& buffer = bufferOf(kStepBytes);
  uint64_t copied = 0;
  while (copied < fileSize && !m_cancel) {
    const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(fileSize - copied, kStepBytes));
    uint32_t got = 0;
    if (!archive->readAt(start + copied, buffer.data(), wanted, got)) QZ_THROW(platform::lastError(), 443);
    if (got < wanted) QZ_THROW(ERROR_SEEK_ON_DEVICE, 447);  // the archive was cut short meanwhile
    writeAll(*output, copied, buffer.data(), got, 451);
    copied += got;
    reportCopied(copied, fileSize);
  }
  if (copied != fileSize) return false;
  finishOutput(*part, 406);
  m_restoreProgress = kFinishedProgress;
  return true;
}

bool ArchiveFileControl::restoreFromSector(unsigned index, char* path) {
  const auto held = recordOf(index, RESTORE_FROM_SECTOR, 493, 498);
  const ARCHIVE_FILE_INFO& record = *held;
  const uint32_t sectorSize = cardSectorSize();
  if (record.startOffset >= sectorSize) QZ_THROW(ERROR_INVALID_PARAMETER, 498);
  const FileOnCard file = FileOnCard::sectorRun(record.startPosition, static_cast<uint32_t>(record.startOffset),
                                                record.fileSize, sectorSize, kStepBytes / sectorSize);
  refuseZeroedBytes(file, 530);
  if (!copyFromCard(file, record.fileSize, outputPath(record, path, 522), {522, 564, 545})) return false;
  m_restoreProgress = kFinishedProgress;
  return true;
}

// The progress stays at its last value, 90 after a whole copy.
bool ArchiveFileControl::restoreFromCluster(unsigned index, char* path) {
  const auto held = recordOf(index, RESTORE_FROM_CLUSTER, 607, 612);
  const ARCHIVE_FILE_INFO& record = *held;
  const ClusterList* clusters = record.clusterList.get();
  if (!clusters || clusters->empty()) QZ_THROW(ERROR_INVALID_PARAMETER, 612);
  const uint32_t sectorSize = cardSectorSize();
  const std::shared_ptr<FATRescue> fatRescue = m_fatRescue;
  const uint32_t sectorsPerCluster = fatRescue ? fatRescue->getSectorPerCluster() : 0;
  const uint32_t clusterBytes = fatRescue ? fatRescue->getClusterBufferSize() : 0;
  // No engine behind the facade whose clusters are made of the card's sectors.
  if (sectorsPerCluster == 0 || clusterBytes != uint64_t{sectorsPerCluster} * sectorSize)
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 625);
  if (record.sectorOffset >= sectorsPerCluster || record.startOffset >= sectorSize)
    QZ_THROW(ERROR_INVALID_PARAMETER, 630);
  bufferOf(clusterBytes);
  const FileOnCard file = FileOnCard::clusterChain(
      *clusters, [fatRescue](uint32_t cluster) { return fatRescue->convertClusterToLBA(cluster); },
      sectorsPerCluster, static_cast<uint32_t>(record.sectorOffset), static_cast<uint32_t>(record.startOffset),
      record.fileSize, sectorSize);
  refuseZeroedBytes(file, 632);
  return copyFromCard(file, record.fileSize, outputPath(record, path, 637), {637, 756, 770});
}

bool ArchiveFileControl::restoreSpecialFileFormat(unsigned index, char* path) {
  const auto held = recordOf(index, RESTORE_SPECIAL_FILE_FORMAT, 803, 808);
  const ARCHIVE_FILE_INFO& record = *held;
  if (m_cancel) return false;
  TandrelPluginInterface* plugin = record.restorePlugin;
  const uint32_t sectorSize = cardSectorSize();
  if (!plugin || record.startOffset >= sectorSize) QZ_THROW(ERROR_INVALID_PARAMETER, 808);
  m_restoreProgress = kPluginStartedProgress;
  const auto part = startOutput(outputPath(record, path, 815), 815);
  const char* output = part->path().c_str();
  const auto startOffset = static_cast<uint32_t>(record.startOffset);

  int written = 0;
  std::optional<FileOnCard> file;  // where the plug-in took the file's bytes from
  if (const ClusterList* clusters = record.clusterList.get()) {
    if (clusters->empty()) QZ_THROW(ERROR_INVALID_PARAMETER, 845);
    const std::shared_ptr<FATTableInfo> table = m_tableInfo;
    if (!table) QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 850);
    const uint32_t sectorsPerCluster = table->getSectorPerCluster();
    if (record.sectorOffset >= sectorsPerCluster) QZ_THROW(ERROR_INVALID_PARAMETER, 845);
    if (clusters->front() < 2) QZ_THROW(ERROR_INVALID_DATA, 845);
    const uint64_t startLBA = table->convertClusterToLBA(clusters->front()) + record.sectorOffset;
    file.emplace(FileOnCard::clusterChain(
        *clusters, [table](uint32_t cluster) { return table->convertClusterToLBA(cluster); }, sectorsPerCluster,
        static_cast<uint32_t>(record.sectorOffset), startOffset, record.fileSize, sectorSize));
    refuseZeroedBytes(*file, 855);
    written = plugin->restoreSpecialFileFromCluster(table.get(), startLBA, startOffset, clusters, output,
                                                    record.fileSize);
  } else {
    file.emplace(FileOnCard::sectorRun(record.startPosition, startOffset, record.fileSize, sectorSize,
                                       kStepBytes / sectorSize));
    refuseZeroedBytes(*file, 860);
    written = plugin->restoreSpecialFileFromSector(record.startPosition, startOffset, record.endLBA, output,
                                                   record.fileSize);
  }
  // The plug-in could not rebuild the file: nothing was copied, so nothing on the card is cleared.
  if (written == 0) QZ_THROW(ERROR_INVALID_DATA, 870);
  finishOutput(*part, 815);
  if (getOperatorMode() == 1) zeroOnCard(*file, 890);
  m_restoreProgress = kFinishedProgress;
  return true;
}

// The AVCHD engine writes the stream, and in operator mode clears what it copied once the file is in
// place; the progress is its own while it writes, from 0: the engine is reset before it is reported,
// not to answer its last restore's end. The engine's stream restore cannot be cancelled.
void ArchiveFileControl::restoreFromAVCHD(unsigned index, char* path) {
  const auto record = recordOf(index, RESTORE_FROM_AVCHD, 1055, 1060);
  AvchdRescue* engine = record->avchdRescue;
  if (!engine) QZ_THROW(ERROR_INVALID_PARAMETER, 1060);
  const auto part = startOutput(outputPath(*record, path, 1065), 1065);
  {
    struct CurrentEngine {
      CurrentEngine(std::atomic<AvchdRescue*>& slot, AvchdRescue* engine) : current(slot) {
        engine->resetRestoreFileProgress();
        current = engine;
      }
      ~CurrentEngine() { current = nullptr; }
      std::atomic<AvchdRescue*>& current;
    } running(m_avchdRescue, engine);
    engine->restoreStreamFile(record, part->path().c_str(), record->fileSize, 0);
    // Kept while the file is moved into place and the card cleared, so the progress never falls back.
    m_restoreProgress = static_cast<uint32_t>(engine->getRestoreFileProgress());
  }
  finishOutput(*part, 1065);
  if (getOperatorMode() == 1) engine->zeroStreamOnCard(record, record->fileSize);
  m_restoreProgress = kFinishedProgress;
}

// Copies the file's pieces into a new file at path and, in operator mode, clears them on the card once
// the file is whole in place, so that a copy that fails or is cancelled loses nothing of it; false
// when cancel stopped it between two pieces, with nothing left under the name.
bool ArchiveFileControl::copyFromCard(const FileOnCard& file, uint64_t fileSize, const std::string& path,
                                      const CopyLines& lines) {
  const auto part = startOutput(path, lines.create);
  {
    const auto output = platform::FileHandle::createNew(part->path());
    if (!output) QZ_THROW(platform::lastError(), lines.create);
    FileOnCard pieces = file;
    uint64_t copied = 0;
    CardPiece piece;
    for (;;) {
      if (m_cancel) return false;
      if (!pieces.next(piece)) break;
      readPiece(piece, lines.cardEnd);
      writeAll(*output, copied, m_buffer.data() + piece.offset, piece.bytes, lines.write);
      copied += piece.bytes;
      reportCopied(copied, fileSize);
    }
    // The cluster chain ended before the file: what was there is not the whole file.
    if (pieces.missing() != 0) QZ_THROW(ERROR_INVALID_DATA, lines.cardEnd);
  }
  finishOutput(*part, lines.create);
  if (getOperatorMode() == 1) {
    FileOnCard cleared = file;
    zeroOnCard(cleared, lines.cardEnd);
  }
  return true;
}

void ArchiveFileControl::zeroOnCard(FileOnCard& file, unsigned long cardEndLine) {
  CardPiece piece;
  while (file.next(piece)) {
    readPiece(piece, cardEndLine);
    zeroPiece(piece);
  }
  if (file.missing() != 0) QZ_THROW(ERROR_INVALID_DATA, cardEndLine);
}

// A file some of whose bytes an earlier save zeroed on the card would come out with zeros in their
// place: it is refused before anything is written.
void ArchiveFileControl::refuseZeroedBytes(FileOnCard file, unsigned long line) const {
  const QzSectorStream* stream = QzSectorStream::GetInstance();
  const uint64_t sectorSize = stream->getDefaultNumberOfBytesPerSector();
  CardPiece piece;
  while (file.next(piece))
    if (stream->holdsZeroedBytes(piece.lba * sectorSize + piece.offset, piece.bytes)) QZ_THROW(ERROR_INVALID_DATA, line);
}

// Reads the piece's sectors into the buffer; sectors the defect retry cannot read arrive as zeros.
// A piece that reaches past the card's end is no part of a file on it.
void ArchiveFileControl::readPiece(const CardPiece& piece, unsigned long cardEndLine) {
  const QzSectorStream* stream = QzSectorStream::GetInstance();
  const uint64_t cardSectors = stream->available();
  if (piece.lba >= cardSectors || piece.sectors > cardSectors - piece.lba) QZ_THROW(ERROR_INVALID_DATA, cardEndLine);
  const size_t bytes = size_t{piece.sectors} * stream->getDefaultNumberOfBytesPerSector();
  std::vector<unsigned char>& buffer = bufferOf(bytes);
  std::memset(buffer.data(), 0, bytes);
  stream->ReadSector(buffer.data(), static_cast<uint32_t>(buffer.size()), piece.lba, piece.sectors, true);
}

// Writes the piece's sectors back with the file's bytes in them cleared.
void ArchiveFileControl::zeroPiece(const CardPiece& piece) {
  const QzSectorStream* stream = QzSectorStream::GetInstance();
  const uint32_t sectorSize = stream->getDefaultNumberOfBytesPerSector();
  std::memset(m_buffer.data() + piece.offset, 0, piece.bytes);
  stream->WriteSector(m_buffer.data(), piece.sectors * sectorSize, piece.lba, piece.sectors, nullptr);
  stream->noteZeroedBytes(uint64_t{piece.lba} * sectorSize + piece.offset, piece.bytes);
}
