#pragma once
// Runs the FAT12/16/32 engine's analysis on an image file, as the facade does: the boot-record
// analysis first, then the engine on its records, with the image behind a drive letter.
#include <memory>
#include <string>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"
#include "fatrescue/FATRescueInterface.h"

class StdFATRescue;

namespace fattest {

struct EngineRun {
  std::shared_ptr<StdFATRescue> engine;
  E_RESCUE_LEVEL level = RESCUE_LEVEL_NONE;
  ArchiveFileVector records;

  // The records of one kind, or named so (long or short name).
  std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> ofKind(E_RESCUE_KIND kind) const;
  std::shared_ptr<ARCHIVE_FILE_INFO> named(const std::string& name) const;
};

// sectorSize 0: the image's own (512 bytes).
EngineRun runEngine(const std::string& image, uint32_t sectorSize = 0);

}  // namespace fattest
