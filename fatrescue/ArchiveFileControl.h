#pragma once
// Writes one found file of the merged list out to a file on the PC, by its restore type: from a work
// archive, along its cluster chain, from a run of sectors, through the plug-in that found it, or as
// an AVCHD stream. In operator mode a save also overwrites with zeros, on the card, exactly the
// bytes of the file it copied; a later restore of a file whose bytes it zeroed fails, since the file
// is not there any more (two records of the same bytes are saved once).
//
// restoreFile runs on one thread at a time; the progress and the cancel flag are read and set from
// another thread meanwhile.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"

class AvchdRescue;
class FATRescue;
class FATTableInfo;
class FileOnCard;
struct CardPiece;
namespace platform {
class PartFile;
}

class ArchiveFileControl {
 public:
  // The capacity of the path buffers restoreFile and getRestoreFileName fill.
  static constexpr size_t kPathCapacity = 260;

  ArchiveFileControl();
  ~ArchiveFileControl();
  ArchiveFileControl(const ArchiveFileControl&) = delete;
  ArchiveFileControl& operator=(const ArchiveFileControl&) = delete;

  // A null folder keeps the work folder, an empty facade the previous one.
  void init(char driveLetter, const char* tempFolder, const std::shared_ptr<FATRescue>& fatRescue, int operatorMode);
  void setArchiveFileList(const std::shared_ptr<ArchiveFileVector>& fileList);
  void setFATTableInfo(const std::shared_ptr<FATTableInfo>& tableInfo);
  void setFATRescue(const std::shared_ptr<FATRescue>& fatRescue);
  // The work folder, ending in a separator.
  void setTempFolder(const char* folder);
  void setCancel(int cancel);
  int getCancel() const;
  void setRestoreProgress(uint32_t progress);
  // While an AVCHD stream is written, the progress of the AVCHD engine that writes it.
  uint32_t getRestoreProgress() const;

  // Writes record `index` to path; an empty path (a buffer of kPathCapacity) asks for the file in the
  // work folder, and receives the path chosen there. The file is written under a part name beside
  // path and moved there once whole: a failure or a cancel leaves nothing under path. A file that has
  // the name already is an error (ERROR_FILE_EXISTS), except a copy of our own in the work folder,
  // which is replaced. False when a cancel stopped it.
  bool restoreFile(unsigned index, char* path);
  // The work folder followed by the record's restore name, into a buffer of kPathCapacity.
  void getRestoreFileName(unsigned index, char* out) const;

 private:
  unsigned getCountOfFiles() const;
  std::shared_ptr<ARCHIVE_FILE_INFO> recordOf(unsigned index, E_RESTORE_TYPE type, unsigned long indexLine,
                                              unsigned long typeLine) const;
  std::string outputPath(const ARCHIVE_FILE_INFO& record, char* path, unsigned long line) const;
  bool isInWorkFolder(const std::string& path) const;
  std::unique_ptr<platform::PartFile> startOutput(const std::string& path, unsigned long line) const;
  static void finishOutput(platform::PartFile& part, unsigned long line);

  // False when cancelled.
  bool restoreFromArchiveFile(unsigned index, char* path);
  bool restoreFromCluster(unsigned index, char* path);
  bool restoreFromSector(unsigned index, char* path);
  bool restoreSpecialFileFormat(unsigned index, char* path);
  void restoreFromAVCHD(unsigned index, char* path);

  // The source lines of a copy's failures: creating or moving the file, writing it, a piece past the card.
  struct CopyLines {
    unsigned long create;
    unsigned long write;
    unsigned long cardEnd;
  };
  bool copyFromCard(const FileOnCard& file, uint64_t fileSize, const std::string& path, const CopyLines& lines);
  void zeroOnCard(FileOnCard& file, unsigned long cardEndLine);
  void refuseZeroedBytes(FileOnCard file, unsigned long line) const;
  void readPiece(const CardPiece& piece, unsigned long cardEndLine);
  void zeroPiece(const CardPiece& piece);
  void reportCopied(uint64_t copied, uint64_t fileSize);
  std::vector<unsigned char>& bufferOf(size_t bytes);

  void setOperatorMode(int operatorMode) { m_operatorMode = operatorMode; }
  int getOperatorMode() const { return m_operatorMode; }

  std::shared_ptr<FATTableInfo> m_tableInfo;
  std::shared_ptr<ArchiveFileVector> m_fileList;
  std::shared_ptr<FATRescue> m_fatRescue;
  std::atomic<AvchdRescue*> m_avchdRescue{nullptr};  // the engine of the running stream restore
  char m_driveLetter = 0;
  std::vector<unsigned char> m_buffer;
  std::atomic<uint32_t> m_restoreProgress{0};
  std::string m_tempFolder;
  int m_operatorMode = 0;
  std::atomic<int> m_cancel{0};
};
