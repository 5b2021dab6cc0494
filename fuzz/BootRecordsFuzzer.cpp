// The boot-record analysis of a card whose first sectors are any bytes: a 2 MiB card in memory, so
// that the partition entry, the backup distance and the searches all reach sectors of the input.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "fatrescue/BootRecordAnalysis.h"
#include "fuzz/FuzzCard.h"

namespace {

constexpr size_t kCardBytes = 2 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  putOnFuzzCard(kCardBytes, 0, 0, data, size);
  reopenFuzzCard();
  try {
    BootRecordAnalysis analysis(QzSectorStream::GetInstance());
    analysis.analyzeFileSystem(std::make_shared<MBRData>(), std::make_shared<PBRData>(), std::make_shared<BSRData>());
  } catch (const QzIOException&) {
  }
  return 0;
}
