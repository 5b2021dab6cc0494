// The boot-record analysis of a card whose first sectors are any bytes: a 2 MiB card in memory, so
// that the partition entry, the backup distance and the searches all reach sectors of the input.
#include <cstddef>
#include <cstdint>

#include "common/QzException.h"
#include "fuzz/FuzzBootRecords.h"
#include "fuzz/FuzzCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  putOnFuzzCard(2 << 20, 0, 0, data, size);
  reopenFuzzCard();
  try {
    analyzeFuzzBootRecords();
  } catch (const QzIOException&) {
  }
  return 0;
}
