// A whole FAT12/16/32 analysis of a card that holds the input at its start: the boot-record analysis,
// then the engine with every pass its rescue level runs. Any outcome but a crash, a hang or a
// failure other than the engine's own exception is a finding.
#include <cstddef>
#include <cstdint>

#include "common/QzException.h"
#include "fatrescue/StdFATRescue.h"
#include "fuzz/FuzzBootRecords.h"
#include "fuzz/FuzzCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  putOnFuzzCard(512 * 1024, 0, 0, data, size);
  reopenFuzzCard();
  try {
    const FuzzBootRecords records = analyzeFuzzBootRecords();
    StdFATRescue(records.mbr, records.pbr).analyzeRescueLevel();
  } catch (const QzIOException&) {
  }
  return 0;
}
