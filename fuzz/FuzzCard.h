#pragma once
// A card in memory behind drive letter Z, opened in the sector stream once per fuzz process; each
// input overwrites its bytes.
#include <cstdint>
#include <memory>

#include "common/QzSectorStream.h"
#include "platform/Drives.h"
#include "platform/MemoryCard.h"

inline platform::MemoryCard& fuzzCard(uint64_t bytes) {
  static const std::shared_ptr<platform::MemoryCard> memory = [bytes] {
    auto made = std::make_shared<platform::MemoryCard>();
    made->bytes.assign(bytes, 0);
    platform::DriveEntry drive;
    drive.letter = 'Z';
    drive.image = true;
    drive.provided = made;
    platform::attachDrive(drive);
    QzSectorStream::GetInstance()->OpenDrive('Z');
    return made;
  }();
  return *memory;
}
