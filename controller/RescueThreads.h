#pragma once
// The controller's own worker procedures and their parameter records. Each procedure copies the
// shared pointers of its record first and works on the copies, so that what it uses outlives it even
// when the controller lets go (a worker abandoned after a cancel runs on to its end). Each answers
// 0xFFFFFFFF on success; a failure is stored in the record its engine keeps and answered as the code.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/RestoreFileState.h"
#include "fatrescue/ArchiveFileControl.h"

class AvchdRescue;
class CSpaceBitmap;
class ErrDetailRecord;
class FileFormatRescue;

struct FileFormatRescueTheradParam {
  FileFormatRescueTheradParam() = default;
  FileFormatRescueTheradParam(const FileFormatRescueTheradParam&) = default;
  FileFormatRescueTheradParam& operator=(const FileFormatRescueTheradParam&) = default;
  ~FileFormatRescueTheradParam() = default;

  std::shared_ptr<FileFormatRescue> fileFormatRescue;
};

struct AvchdRescueThreadParam {
  AvchdRescueThreadParam() = default;
  AvchdRescueThreadParam(const AvchdRescueThreadParam&) = default;
  AvchdRescueThreadParam& operator=(const AvchdRescueThreadParam&) = default;
  ~AvchdRescueThreadParam() = default;

  std::shared_ptr<AvchdRescue> avchdRescue;
  std::shared_ptr<CSpaceBitmap> spaceBitmap;             // analysis only
  std::shared_ptr<std::vector<std::string>> paths;       // rebuild only
};

// The file a single-file restore worker writes.
struct RESTORE_FILE_INFO {
  uint32_t index = 0;  // into the merged list
  char path[ArchiveFileControl::kPathCapacity] = {};
};

// The single-file restore worker's request, with the file writer, the record its failure goes to and
// the state it ends in.
struct RestoreFileThreadParam {
  std::shared_ptr<ArchiveFileControl> archiveFileControl;
  std::shared_ptr<ErrDetailRecord> errDetail;
  std::shared_ptr<std::atomic<RestoreFileState>> state;
  RESTORE_FILE_INFO request;
};

class FileFormatRescueThread {
 public:
  FileFormatRescueThread() = default;
  virtual ~FileFormatRescueThread() = default;

  // FileFormatRescueTheradParam*: the carving pass.
  static uint32_t run(void* param);
  // RestoreFileThreadParam*: one found file written out.
  static uint32_t restoreFile(void* param);
};

class AvchdRescueThread {
 public:
  AvchdRescueThread() = default;
  virtual ~AvchdRescueThread() = default;

  // AvchdRescueThreadParam*: the stream salvage over the bitmap.
  static uint32_t analyzeStreamFile(void* param);
  // AvchdRescueThreadParam*: the AVCHD folder tree rebuilt around the saved streams.
  static uint32_t restoreAvchd(void* param);
};
