#pragma once
// Cards for the facade's tests: FAT cards made with mkfs.fat and mtools, the committed exFAT card,
// and a blank one, each behind drive letter F: with the sector stream open on it.
#include <memory>
#include <string>

#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

namespace facadetest {

enum class CardKind { FAT12, FAT16, FAT32, EXFAT, BLANK };

// Makes the card in `dir`; empty when a tool it needs is missing.
std::string makeCard(CardKind kind, const testsupport::TempDir& dir);

// The card behind F:, the sector stream opened on it, both released at the end.
class OpenCard {
 public:
  explicit OpenCard(const std::string& image);
  ~OpenCard();
  OpenCard(const OpenCard&) = delete;
  OpenCard& operator=(const OpenCard&) = delete;

 private:
  std::unique_ptr<testsupport::ScopedDrive> m_drive;
};

}  // namespace facadetest
