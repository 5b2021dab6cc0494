/*
 * Puts an image file behind a drive letter, opens the shared sector stream on it and makes an
 * engine from its boot records. OpenedCard keeps drive and stream open for its lifetime, and
 * runEngine uses one to run the whole analysis and take a copy of the records. Every card uses the
 * same letter and the same stream instance.
 */
#include "tests/fatrescue/EngineRun.h"

#include "common/QzSectorStream.h"
#include "common/ZarnCriticalSection.h"
#include "fatrescue/BootRecordAnalysis.h"
#include "fatrescue/StdFATRescue.h"

namespace fattest {

namespace {

constexpr char kLetter = 'T';

platform::DriveEntry imageDrive(const std::string& image, uint32_t sectorSize, std::vector<platform::SectorFault> faults) {
  platform::DriveEntry entry;
  entry.letter = kLetter;
  entry.volumePath = entry.diskPath = image;
  entry.image = true;
  entry.sectorSize = sectorSize;
  entry.faults = std::move(faults);
  return entry;
}

}  // namespace

OpenedCard::OpenedCard(const std::string& image, uint32_t sectorSize, std::vector<platform::SectorFault> faults)
    : m_drive(imageDrive(image, sectorSize, std::move(faults))) {
  QzSectorStream& stream = *QzSectorStream::GetInstance();
  stream.OpenDrive(kLetter);
  auto mbr = std::make_shared<MBRData>();
  auto pbr = std::make_shared<PBRData>();
  auto bsr = std::make_shared<BSRData>();
  try {
    BootRecordAnalysis(&stream).analyzeFileSystem(mbr, pbr, bsr);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the stream is closed
    // here.
    stream.CloseDrive();
    throw;
  }
  m_engine = std::make_shared<StdFATRescue>(mbr, pbr);
}

// The body runs before the members are destroyed, so the stream closes while m_drive still exists.
OpenedCard::~OpenedCard() { QzSectorStream::GetInstance()->CloseDrive(); }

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

ArchiveFileVector recordsOf(StdFATRescue& engine) {
  // Held until the vector is copied, so that a worker thread taking the same lock cannot change it
  // halfway. The copy shares the records themselves.
  ZarnCriticalSectionLock hold(*engine.getCriticalSection());
  const auto records = engine.getArchiveFileVector();
  return records ? *records : ArchiveFileVector{};
}

EngineRun runEngine(const std::string& image, uint32_t sectorSize) {
  const OpenedCard card(image, sectorSize);
  EngineRun run;
  run.engine = card.engine();
  run.level = run.engine->analyzeRescueLevel();
  run.records = recordsOf(*run.engine);
  // The engine outlives the card through its shared pointer, but the stream is closed once this
  // returns.
  return run;
}

}  // namespace fattest
