/*
 * Makes a card image in a temporary folder and puts it behind drive letter F: for a test. The FAT
 * kinds share one helper that formats an image and copies a random picture onto it, the exFAT kind
 * is copied from a committed image, and the blank kind is a bare file. An empty path tells the
 * caller to skip. OpenCard takes the finished path and keeps the sector stream, which is shared by
 * the whole process, within the lifetime of the drive entry.
 */
#include "tests/fatrescue/facade/FacadeCards.h"

#include "common/QzSectorStream.h"
#include "tests/fatrescue/exfat/ExFATCards.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"

namespace facadetest {

namespace {

std::string makeFatCard(const testsupport::TempDir& dir, const char* fatSize, uint64_t kibibytes) {
  if (!testsupport::toolAvailable("mkfs.fat") || !testsupport::toolAvailable("mcopy")) return {};
  const std::string image = dir.file("fat.img");
  const std::string picture = dir.file("IMG_0001.JPG");
  // With -C, mkfs.fat creates the image itself and counts its size in blocks of 1024 bytes, so 4 *
  // 1024 gives a card of 4 MiB.
  testsupport::runOrFail("mkfs.fat -F " + std::string(fatSize) + " -C " + testsupport::shellQuote(image) + " " +
                         std::to_string(kibibytes) + " >/dev/null");
  testsupport::runOrFail("head -c 20000 /dev/urandom > " + testsupport::shellQuote(picture));
  testsupport::runOrFail("mcopy -i " + testsupport::shellQuote(image) + " " + testsupport::shellQuote(picture) +
                         " ::/");
  return image;
}

}  // namespace

std::string makeCard(CardKind kind, const testsupport::TempDir& dir) {
  switch (kind) {
    case CardKind::FAT12: return makeFatCard(dir, "12", 4 * 1024);
    case CardKind::FAT16: return makeFatCard(dir, "16", 32 * 1024);
    case CardKind::FAT32: return makeFatCard(dir, "32", 64 * 1024);
    case CardKind::EXFAT:
      if (!testsupport::toolAvailable("xz")) return {};
      return exfattest::copyOfImage(exfattest::cardImages()[0], dir.file("exfat.img"));
    case CardKind::BLANK: {
      const std::string image = dir.file("blank.img");
      testsupport::createImage(image, 16 << 20);
      return image;
    }
  }
  return {};
}

OpenCard::OpenCard(const std::string& image) {
  QzSectorStream::ReleaseInstance();
  m_drive = std::make_unique<testsupport::ScopedDrive>('F', image);
  QzSectorStream::GetInstance()->OpenDrive('F');
}

OpenCard::~OpenCard() {
  // The stream is released before its drive entry goes, so that it is never left open on a letter
  // that no longer exists.
  QzSectorStream::ReleaseInstance();
  m_drive.reset();
}

}  // namespace facadetest
