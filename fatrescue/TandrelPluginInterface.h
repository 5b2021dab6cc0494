#pragma once
// The contract between the carving host and a file-format plug-in: the plug-in recognises files of
// its format in a sector, sizes them from a run of sectors or a cluster chain, and writes out the
// files whose bytes on the card are not the file itself. A plug-in library hands out its one static
// instance through the C export getPluginInstance; the host never deletes it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"

class FATTableInfo;

// A candidate given as a run of sectors, and on return a found file.
struct QZ_FILE_FORMAT_INFO {
  uint64_t startLBA = 0;     // in: the accepted sector; out: the sector of the file's first byte
  uint64_t startOffset = 0;  // out: the file's first byte inside startLBA
  uint64_t endLBA = 0;       // in: last sector of the region (inclusive); out (JPEG): the file's last sector
  uint64_t lastSector = 0;   // in: the card's sector bound
  uint32_t bytesPerSector = 0;
  uint64_t fileSize = 0;
  char extension[4] = {};  // three upper-case letters, without the dot
  uint32_t restoreByPlugin = 0;  // 1: only the plug-in can write the file
  std::shared_ptr<FATTableInfo> fatTableInfo;
};

// A candidate given as a cluster chain, and on return a found file.
struct QZ_FILE_FORMAT_CLUSTER_INFO {
  std::shared_ptr<ClusterList> clusters = std::make_shared<ClusterList>();
  uint64_t startLBA = 0;
  uint64_t startOffset = 0;
  uint64_t lastSector = 0;
  uint32_t bytesPerSector = 0;
  uint64_t fileSize = 0;
  char extension[4] = {};
  uint32_t restoreByPlugin = 0;
  std::shared_ptr<FATTableInfo> fatTableInfo;  // required: clusters map to sectors through it
};

using FileFormatInfoVector = std::vector<std::shared_ptr<QZ_FILE_FORMAT_INFO>>;
using FileFormatClusterInfoVector = std::vector<std::shared_ptr<QZ_FILE_FORMAT_CLUSTER_INFO>>;

class TandrelPluginInterface {
 public:
  TandrelPluginInterface() = default;
  virtual ~TandrelPluginInterface() = default;
  TandrelPluginInterface(const TandrelPluginInterface&) = delete;
  TandrelPluginInterface& operator=(const TandrelPluginInterface&) = delete;

  // Opens a carving run: a cancel of an earlier run does not stop this one.
  virtual void setDriveLetter(char letter) {
    m_driveLetter = letter;
    setCancelFlag(0);
  }

  // 1 when a file of the plug-in's format begins at sector[0]; reads nothing from the card.
  virtual int checkFileFormat(const unsigned char* sector, unsigned long length) = 0;
  // 1 when a file was recognised and sized: files[0] describes it, further records may follow.
  virtual int analyzeFromSector(FileFormatInfoVector& files) = 0;
  virtual int analyzeFromCluster(FileFormatClusterInfoVector& files) = 0;
  virtual int cancel() = 0;
  virtual int restoreSpecialFileFromSector(uint64_t startLBA, uint64_t startOffset, uint64_t endLBA,
                                           const char* path, uint64_t size) = 0;
  virtual int restoreSpecialFileFromCluster(FATTableInfo* table, uint64_t startLBA, uint64_t startOffset,
                                            const ClusterList* clusters, const char* path, uint64_t size) = 0;

  virtual void setRunningFileEnd(int flag) { m_runningFileEnd = flag; }

 protected:
  // Setting 1 waits for a running analysis to leave: up to 50 waits of 100 milliseconds.
  virtual void setCancelFlag(int flag) {
    m_cancelFlag = flag;
    if (flag != 1) return;
    for (int wait = 0; wait < 50; ++wait) {
      if (getRunningFileEnd() != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  virtual int getCancelFlag() const { return m_cancelFlag; }
  virtual int getRunningFileEnd() const { return m_runningFileEnd; }

  char getDriveLetter() const { return m_driveLetter; }

 private:
  std::atomic<int> m_cancelFlag{0};
  std::atomic<int> m_runningFileEnd{0};
  std::atomic<char> m_driveLetter{0};
};

// Marks an analysis as running for its whole scope, also when an exception leaves it.
class RunningFileEndScope {
 public:
  explicit RunningFileEndScope(TandrelPluginInterface& plugin) : m_plugin(plugin) { m_plugin.setRunningFileEnd(1); }
  ~RunningFileEndScope() {
    try {
      m_plugin.setRunningFileEnd(0);
    } catch (...) {
    }
  }
  RunningFileEndScope(const RunningFileEndScope&) = delete;
  RunningFileEndScope& operator=(const RunningFileEndScope&) = delete;

 private:
  TandrelPluginInterface& m_plugin;
};

// The export every plug-in library provides: a C function without arguments that answers the
// library's one static instance.
extern "C" {
using GetPluginInstanceFunction = TandrelPluginInterface* (*)();
}
inline constexpr char kGetPluginInstanceExport[] = "getPluginInstance";
