// A whole exFAT analysis of a card that holds the input at its start: the boot-record analysis, then
// the exFAT engine whatever kind the analysis found, so that its geometry rebuild meets cards without
// a boot sector too, with the walk, the bitmap and every file pass its rescue level runs, then the
// archive pass that copies the found files' data. Any outcome but a crash, a hang or a failure other
// than the engine's own exception is a finding.
#include <cstddef>
#include <cstdint>

#include "common/QzException.h"
#include "fatrescue/exfat/ExFATRescue.h"
#include "fuzz/FuzzBootRecords.h"
#include "fuzz/FuzzCard.h"
#include "fuzz/FuzzFiles.h"

namespace {

constexpr size_t kCardBytes = 2 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  putOnFuzzCard(kCardBytes, 0, 0, data, size);
  reopenFuzzCard();
  try {
    const FuzzBootRecords records = analyzeFuzzBootRecords();
    ExFATRescue engine(records.mbr, records.bsr);
    engine.setTempFolder(fuzzScratchFolder().c_str());
    engine.setArchiveFileInfo(kCardBytes, 1);
    engine.analyzeRescueLevel();
    engine.run(RUN_MODE_ARCHIVE);
  } catch (const QzIOException&) {
  }
  return 0;
}
