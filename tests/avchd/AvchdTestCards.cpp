#include "tests/avchd/AvchdTestCards.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "common/QzSectorStream.h"
#include "tests/support/ImageFile.h"

namespace avchdtest {

using testsupport::AvchdStreamOptions;

namespace {

std::string keyOf(const AvchdStreamOptions& o) {
  std::ostringstream key;
  key << o.frames << '/' << o.gop << '/' << o.width << 'x' << o.height << '/' << o.patternOffsetSeconds << '/'
      << o.timestampOffsetSeconds << '/' << o.firstAts << '/';
  if (o.recorded) key << o.recorded->year << o.recorded->month << o.recorded->day << o.recorded->hour << o.recorded->minute;
  return key.str();
}

}  // namespace

const std::string& fixtureStream(const AvchdStreamOptions& options) {
  static testsupport::TempDir folder;
  static std::map<std::string, std::string> made;
  const std::string key = keyOf(options);
  auto it = made.find(key);
  if (it == made.end()) {
    const std::string path = folder.file("stream" + std::to_string(made.size()) + ".MTS");
    testsupport::makeAvchdStream(options, path);
    it = made.emplace(key, path).first;
  }
  return it->second;
}

AvchdStreamOptions firstRecording() { return {}; }

AvchdStreamOptions secondRecording() {
  AvchdStreamOptions o;
  o.patternOffsetSeconds = 3;
  o.timestampOffsetSeconds = 100;
  o.recorded = testsupport::CalendarTime{2024, 5, 17, 11, 0, 0};
  o.firstAts = 5000000;
  return o;
}

AvchdStreamOptions untimedRecording() {
  AvchdStreamOptions o;
  o.patternOffsetSeconds = 6;
  o.timestampOffsetSeconds = 250;
  o.recorded.reset();
  o.firstAts = 300000000;
  return o;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CardImage::CardImage(uint64_t sectors, uint32_t sectorSize)
    : m_path(m_dir.file("card.img")), m_sectors(sectors), m_sectorSize(sectorSize) {
  testsupport::createImage(m_path, sectors * sectorSize);
}

void CardImage::put(const std::string& stream, uint64_t offset, uint64_t length, uint64_t sector) {
  putBytes(testsupport::readBytes(stream, offset, length), sector);
}

void CardImage::putBytes(const std::vector<uint8_t>& bytes, uint64_t sector) {
  testsupport::writeBytes(m_path, sector * m_sectorSize, bytes);
}

namespace {

platform::DriveEntry imageDrive(const std::string& image, std::vector<platform::SectorFault> faults, uint32_t sectorSize) {
  platform::DriveEntry drive;
  drive.letter = 'E';
  drive.volumePath = drive.diskPath = image;
  drive.image = true;
  drive.sectorSize = sectorSize;
  drive.faults = std::move(faults);
  return drive;
}

}  // namespace

OpenCard::OpenCard(const std::string& image, std::vector<platform::SectorFault> faults, uint32_t sectorSize)
    : m_drive(imageDrive(image, std::move(faults), sectorSize)) {
  QzSectorStream::GetInstance()->OpenDrive('E');
}

OpenCard::~OpenCard() { QzSectorStream::GetInstance()->CloseDrive(); }

std::vector<FragmentView> viewOf(const FragmentList& list) {
  std::vector<FragmentView> view;
  for (const AVC_FRAGMENT* f = list.first(); f != nullptr; f = f->next) {
    view.push_back({f->startSector, f->length, f->leadLength, f->chainEnd != 0});
  }
  return view;
}

std::vector<std::vector<uint32_t>> chainsOf(const FragmentList& list) {
  std::vector<std::vector<uint32_t>> chains(1);
  for (const AVC_FRAGMENT* f = list.first(); f != nullptr; f = f->next) {
    chains.back().push_back(f->startSector);
    if (isChainLast(f) && f->next != nullptr) chains.emplace_back();
  }
  if (chains.back().empty()) chains.pop_back();
  return chains;
}

}  // namespace avchdtest
