// The boot-record analysis of a card whose first sectors are any bytes: a 2 MiB card in memory, so
// that the partition entry, the backup distance and the searches all reach sectors of the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "fatrescue/BootRecordAnalysis.h"
#include "platform/Drives.h"

namespace {

constexpr size_t kCardBytes = 2 << 20;
constexpr char kLetter = 'F';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto card = std::make_shared<platform::MemoryCard>();
  card->bytes.assign(kCardBytes, 0);
  std::memcpy(card->bytes.data(), data, size < kCardBytes ? size : kCardBytes);
  platform::DriveEntry drive;
  drive.letter = kLetter;
  drive.image = true;
  drive.provided = card;
  platform::attachDrive(drive);

  QzSectorStream& stream = *QzSectorStream::GetInstance();
  try {
    stream.OpenDrive(kLetter);
    BootRecordAnalysis analysis(&stream);
    analysis.analyzeFileSystem(std::make_shared<MBRData>(), std::make_shared<PBRData>(), std::make_shared<BSRData>());
  } catch (const QzIOException&) {
  }
  stream.CloseDrive();
  platform::detachDrive(kLetter);
  return 0;
}
