// A whole FAT12/16/32 analysis of a card that holds the input at its start: the boot-record analysis,
// then the engine with every pass its rescue level runs. Any outcome but a crash, a hang or a
// failure other than the engine's own exception is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "fatrescue/BootRecordAnalysis.h"
#include "fatrescue/StdFATRescue.h"
#include "fuzz/FuzzCard.h"

namespace {

constexpr size_t kCardBytes = 512 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  putOnFuzzCard(kCardBytes, 0, 0, data, size);
  reopenFuzzCard();
  try {
    QzSectorStream& stream = *QzSectorStream::GetInstance();
    auto mbr = std::make_shared<MBRData>();
    auto pbr = std::make_shared<PBRData>();
    auto bsr = std::make_shared<BSRData>();
    BootRecordAnalysis(&stream).analyzeFileSystem(mbr, pbr, bsr);
    StdFATRescue(mbr, pbr).analyzeRescueLevel();
  } catch (const QzIOException&) {
  }
  return 0;
}
