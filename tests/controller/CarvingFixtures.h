#pragma once
// Fixtures of the carving engine's tests: a card in memory that logs and fails reads, probe files
// laid onto it, FAT tables of a chosen geometry, plug-in folders of chosen probe modules, and an
// engine set up on all of them as the controller sets it up.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/QzException.h"
#include "controller/FileFormatRescue.h"
#include "fatrescue/FATTableInfo.h"
#include "platform/MemoryCard.h"
#include "tests/controller/ProbePlugin.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

namespace carvingtest {

using Bytes = std::vector<uint8_t>;
inline constexpr uint32_t kSectorSize = 512;
inline constexpr char kDriveLetter = 'K';

struct ReadCall {
  uint64_t firstSector;
  uint64_t sectors;
};

// A card in memory: reads are logged, a rule may fail them, and a hook runs before each one.
class ProbeCard final : public platform::ProvidedDisk {
 public:
  explicit ProbeCard(uint64_t sectors) : bytes(sectors * kSectorSize) {}
  std::unique_ptr<platform::Disk> open() override;

  Bytes bytes;
  std::function<uint32_t(uint64_t sector)> failure = [](uint64_t) { return 0u; };  // a code, or 0
  std::function<void(const ReadCall&)> beforeRead = [](const ReadCall&) {};

  std::vector<ReadCall> reads() const;
  void clearReads();
  void logRead(const ReadCall& call);
  size_t writes() const;
  void logWrite();

 private:
  mutable std::mutex m_mutex;
  std::vector<ReadCall> m_reads;
  size_t m_writes = 0;
};

// Names the cases of a table by their name field.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& test) const {
    return test.param.name;
  }
};

// Lays a probe file into the card: its header at the sector, then bytes of a pattern of its own.
struct ProbeFile {
  uint64_t sector;
  uint8_t acceptedBy = 1 << 1;
  uint8_t flags = 0;
  uint64_t fileSize = 4096;
  uint64_t startOffset = 0;
  uint64_t extraDelta = 0;
  uint64_t extraSize = 0;
};
void layProbeFile(Bytes& card, const ProbeFile& file);
// The bytes a found file should hold: the card from the sector and offset on.
Bytes cardBytes(const Bytes& card, uint64_t sector, uint64_t offset, uint64_t size);
// The bytes along a chain of clusters of the table.
Bytes chainBytes(const Bytes& card, const FATTableInfo& table, const ClusterList& clusters, uint64_t sectorOffset,
                 uint64_t startOffset, uint64_t size);

// A FAT32 table of the given clusters (2 and up free), the data area from dataStart on.
std::shared_ptr<FATTableInfo> makeTable(uint32_t clusters, uint64_t dataStart, uint32_t sectorsPerCluster);

// A folder with the named probe modules ("a_probe", "b_probe", "c_jpg_probe") in it.
class PluginFolder {
 public:
  explicit PluginFolder(const std::vector<std::string>& modules);
  std::string path() const { return m_dir.path().string(); }

 private:
  testsupport::TempDir m_dir;
};

// The exception a run ends with; a failure of the test when it ends without one.
QzIOException runFailure(FileFormatRescue& engine);

// The probe module the engine loaded at the index.
ProbePlugin& probeAt(const FileFormatRescue& engine, size_t index);

// An engine over a card behind the drive letter, with the probe modules loaded, a work folder and
// cancel cleared, as the controller starts the carving phase.
class CarvingSetup {
 public:
  CarvingSetup(std::shared_ptr<ProbeCard> card, const std::vector<std::string>& modules);
  ~CarvingSetup();
  CarvingSetup(const CarvingSetup&) = delete;
  CarvingSetup& operator=(const CarvingSetup&) = delete;

  FileFormatRescue& engine() { return *m_engine; }
  ProbePlugin& probe(size_t index) { return probeAt(*m_engine, index); }
  std::string archivePath() const;
  Bytes archiveBytes(const ARCHIVE_FILE_INFO& record) const;
  ArchiveFileVector results() const { return *m_engine->getArchiveFileVector(); }

 private:
  std::shared_ptr<ProbeCard> m_card;
  testsupport::ScopedDrive m_drive;
  PluginFolder m_plugins;
  testsupport::TempDir m_work;
  std::unique_ptr<FileFormatRescue> m_engine;
};

}  // namespace carvingtest
