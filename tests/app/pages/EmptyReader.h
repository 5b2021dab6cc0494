#pragma once
// A card reader without a card in it: opening it fails as a reader without a medium does.
#include <memory>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/MemoryCard.h"

class EmptyReader : public platform::ProvidedDisk {
 public:
  std::unique_ptr<platform::Disk> open() override {
    platform::setLastError(ERROR_NOT_READY);
    return nullptr;
  }
};
