#pragma once
// Cards for the salvage tests: fixture streams made once per test program, sparse card images with
// pieces of them at chosen sectors, and the card opened in the sector stream for one test.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avchd/CSpaceBitmap.h"
#include "avchd/FragmentList.h"
#include "platform/FaultyDisk.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/avchd/AvchdStream.h"

namespace avchdtest {

// The stream made with the options, made at the first request of the test program.
const std::string& fixtureStream(const testsupport::AvchdStreamOptions& options);
// Three recordings: of 10:30, of 11:00 with other stamps and times, and one without MDPM.
testsupport::AvchdStreamOptions firstRecording();
testsupport::AvchdStreamOptions secondRecording();
testsupport::AvchdStreamOptions untimedRecording();
// Just over three minutes, the least ffmpeg's Blu-ray reader lists as a title, muxed at a low rate
// to stay small.
testsupport::AvchdStreamOptions longRecording();
// A clip for the rebuild, without recording time: 1080p pictures of the width, for frames pictures.
testsupport::AvchdStreamOptions rebuildClip(int width, int frames);

std::vector<uint8_t> fileBytes(const std::string& path);
// The MD5 of every picture ffmpeg decodes from the input, in order; inputOptions come before it.
std::vector<std::string> pictureDigests(const std::string& input, const std::string& inputOptions = "");

class CardImage {
 public:
  explicit CardImage(uint64_t sectors, uint32_t sectorSize = 512);
  // Writes length bytes of the stream from offset on at the sector.
  void put(const std::string& stream, uint64_t offset, uint64_t length, uint64_t sector);
  void putBytes(const std::vector<uint8_t>& bytes, uint64_t sector);
  const std::string& path() const { return m_path; }
  uint64_t sectors() const { return m_sectors; }
  uint32_t sectorSize() const { return m_sectorSize; }

 private:
  testsupport::TempDir m_dir;
  std::string m_path;
  uint64_t m_sectors;
  uint32_t m_sectorSize;
};

// A FAT32 card made by mkfs.fat with one sector per cluster, its files written and deleted by mtools.
class Fat32Card {
 public:
  struct Run {
    uint64_t first;
    uint64_t count;
    bool operator==(const Run&) const = default;
  };

  explicit Fat32Card(uint64_t megabytes);
  void copyIn(const std::string& file, const std::string& name);
  // A file of that many zero bytes.
  void copyZeros(const std::string& name, uint64_t bytes);
  // A file of zeros filling all the free space left.
  void fill(const std::string& name);
  void remove(const std::string& name);
  // Where mtools begins its search for free clusters (the FSInfo next-free hint).
  void setNextFreeCluster(uint32_t cluster);
  // The sector runs of a file, in file order, as The Sleuth Kit reads them.
  std::vector<Run> sectorRuns(const std::string& name) const;
  // The cluster that holds the sector.
  uint32_t clusterOf(uint64_t sector) const;
  const std::string& path() const { return m_image.path(); }
  uint64_t sectors() const { return m_image.sectors(); }

 private:
  CardImage m_image;
  testsupport::TempDir m_files;
};

// The image behind drive E: with the process-wide sector stream open on it, for the life of the object.
class OpenCard {
 public:
  explicit OpenCard(const std::string& image, std::vector<platform::SectorFault> faults = {},
                    uint32_t sectorSize = 0);
  ~OpenCard();

 private:
  testsupport::ScopedDrive m_drive;
};

// The candidates less the sectors in which, by a read of the card open in the sector stream as a
// first scan of it reads it, no fragment can begin or go on.
std::shared_ptr<CSpaceBitmap> withoutPacketFreeSectors(const CSpaceBitmap& candidates, uint32_t bytesPerSector);

struct FragmentView {
  uint32_t startSector;
  uint64_t length;
  uint32_t leadLength;
  bool chainEnd;
  bool operator==(const FragmentView&) const = default;
};
std::vector<FragmentView> viewOf(const FragmentList& list);
// The first sectors of the fragments of each chain.
std::vector<std::vector<uint32_t>> chainsOf(const FragmentList& list);

}  // namespace avchdtest
