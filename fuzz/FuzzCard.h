#pragma once
// A card in memory behind drive letter Z, attached and opened in the sector stream once per fuzz
// process; each input overwrites its bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/QzSectorStream.h"
#include "platform/Drives.h"
#include "platform/MemoryCard.h"

namespace fuzzcard {
inline constexpr char kLetter = 'Z';
}

inline platform::MemoryCard& fuzzCard(uint64_t bytes) {
  static const std::shared_ptr<platform::MemoryCard> memory = [bytes] {
    auto made = std::make_shared<platform::MemoryCard>();
    made->bytes.assign(bytes, 0);
    platform::DriveEntry drive;
    drive.letter = fuzzcard::kLetter;
    drive.image = true;
    drive.provided = made;
    platform::attachDrive(drive);
    QzSectorStream::GetInstance()->OpenDrive(fuzzcard::kLetter);
    return made;
  }();
  return *memory;
}

// Fills the card with one byte value and puts the input at the offset, as much as fits; answers the
// bytes put. memset and memcpy, not loops: a loop over the card, instrumented, costs more than the
// parsers.
inline size_t putOnFuzzCard(uint64_t cardBytes, uint8_t fill, uint64_t offset, const uint8_t* data, size_t size) {
  std::vector<uint8_t>& bytes = fuzzCard(cardBytes).bytes;
  std::memset(bytes.data(), fill, bytes.size());
  const size_t length = std::min<uint64_t>(size, bytes.size() - offset);
  if (length > 0) std::memcpy(bytes.data() + offset, data, length);
  return length;
}

// Opens the card in a new sector stream, as the analysis of a card just put in does: what the drive
// reads at opening (the cluster size of a boot sector) comes from this input, and nothing an earlier
// input's analysis left in the stream stays. It costs a millisecond, so only the targets whose code
// asks for those get it.
inline void reopenFuzzCard() {
  QzSectorStream::ReleaseInstance();
  QzSectorStream::GetInstance()->OpenDrive(fuzzcard::kLetter);
}
