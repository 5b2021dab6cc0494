#include "tests/fatrescue/EngineRun.h"

#include "common/QzSectorStream.h"
#include "common/ZarnCriticalSection.h"
#include "fatrescue/BootRecordAnalysis.h"
#include "fatrescue/StdFATRescue.h"
#include "tests/support/ScopedDrive.h"

namespace fattest {

std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> EngineRun::ofKind(E_RESCUE_KIND kind) const {
  std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> found;
  for (const auto& record : records)
    if (record->rescueKind == kind) found.push_back(record);
  return found;
}

std::shared_ptr<ARCHIVE_FILE_INFO> EngineRun::named(const std::string& name) const {
  for (const auto& record : records)
    if (name == record->longFileName || name == record->fileName) return record;
  return nullptr;
}

EngineRun runEngine(const std::string& image, uint32_t sectorSize) {
  constexpr char kLetter = 'T';
  platform::DriveEntry entry;
  entry.letter = kLetter;
  entry.volumePath = entry.diskPath = image;
  entry.image = true;
  entry.sectorSize = sectorSize;
  const testsupport::ScopedDrive drive(std::move(entry));
  QzSectorStream& stream = *QzSectorStream::GetInstance();
  stream.OpenDrive(kLetter);
  auto mbr = std::make_shared<MBRData>();
  auto pbr = std::make_shared<PBRData>();
  auto bsr = std::make_shared<BSRData>();
  BootRecordAnalysis(&stream).analyzeFileSystem(mbr, pbr, bsr);
  EngineRun run;
  run.engine = std::make_shared<StdFATRescue>(mbr, pbr);
  try {
    run.level = run.engine->analyzeRescueLevel();
  } catch (...) {
    stream.CloseDrive();
    throw;
  }
  stream.CloseDrive();
  ZarnCriticalSectionLock hold(*run.engine->getCriticalSection());
  if (const auto records = run.engine->getArchiveFileVector()) run.records = *records;
  return run;
}

}  // namespace fattest
