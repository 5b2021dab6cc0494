#pragma once
// Runs the FAT12/16/32 engine's analysis on an image file, as the facade does: the boot-record
// analysis first, then the engine on its records, with the image behind a drive letter.
#include <memory>
#include <string>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"
#include "fatrescue/FATRescueInterface.h"
#include "tests/support/ScopedDrive.h"

class StdFATRescue;

namespace fattest {

// An image behind a drive letter with the sector stream open on it, its boot records analysed and
// an engine made on them; the stream is closed again at the end.
class OpenedCard {
 public:
  // sectorSize 0: the image's own (512 bytes); faults make sectors fail to read.
  explicit OpenedCard(const std::string& image, uint32_t sectorSize = 0, std::vector<platform::SectorFault> faults = {});
  ~OpenedCard();
  OpenedCard(const OpenedCard&) = delete;
  OpenedCard& operator=(const OpenedCard&) = delete;

  const std::shared_ptr<StdFATRescue>& engine() const { return m_engine; }

 private:
  testsupport::ScopedDrive m_drive;
  std::shared_ptr<StdFATRescue> m_engine;
};

struct EngineRun {
  std::shared_ptr<StdFATRescue> engine;
  E_RESCUE_LEVEL level = RESCUE_LEVEL_NONE;
  ArchiveFileVector records;

  // The records of one kind, or named so (long or short name).
  std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> ofKind(E_RESCUE_KIND kind) const;
  std::shared_ptr<ARCHIVE_FILE_INFO> named(const std::string& name) const;
};

// The engine's records, copied under its lock.
ArchiveFileVector recordsOf(StdFATRescue& engine);

EngineRun runEngine(const std::string& image, uint32_t sectorSize = 0);

}  // namespace fattest
