/*
 * Makes the byte buffers that writer tests compare, and keeps a card open in the shared sector
 * stream while an OpenedCard lives. The letter and the stream are the same for each OpenedCard, so
 * two of them must not overlap.
 */
#include "tests/fatrescue/writer/WriterHarness.h"

#include <filesystem>
#include <random>

#include "common/QzSectorStream.h"
#include "tests/support/ImageFile.h"

namespace writertest {

namespace {

constexpr char kCardLetter = 'W';

}  // namespace

Bytes fileBytes(const std::string& path) {
  return testsupport::readBytes(path, 0, static_cast<size_t>(std::filesystem::file_size(path)));
}

Bytes randomBytes(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(length);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

Bytes withZeros(Bytes image, const std::vector<CardBytes>& cleared) {
  // fill_n checks no bounds, so offset plus length must stay within the image.
  for (const CardBytes& range : cleared)
    std::fill_n(image.begin() + static_cast<ptrdiff_t>(range.offset), range.length, 0);
  return image;
}

OpenedCard::OpenedCard(const std::string& image, std::vector<platform::SectorFault> faults)
    : m_drive(kCardLetter, image, std::move(faults)) {
  QzSectorStream::GetInstance()->OpenDrive(kCardLetter);
}

OpenedCard::OpenedCard(std::shared_ptr<platform::ProvidedDisk> disk)
    : m_drive(testsupport::providedDrive(kCardLetter, std::move(disk))) {
  QzSectorStream::GetInstance()->OpenDrive(kCardLetter);
}

// The body runs before m_drive is destroyed, so the stream closes while the letter still has its
// drive.
OpenedCard::~OpenedCard() { QzSectorStream::GetInstance()->CloseDrive(); }

}  // namespace writertest
