#pragma once
// A plug-in of the tests' own, for a made-up format, built as modules under several names. A file
// of the format begins a sector with the signature "HLVPROBE" followed by a header that says which
// of the modules accept it, how the analysis answers, and the file's size; every module logs the
// candidates it is given, so that the tests see what the host offers.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "fatrescue/TandrelPluginInterface.h"

inline constexpr char kProbeSignature[8] = {'H', 'L', 'V', 'P', 'R', 'O', 'B', 'E'};

enum ProbeFlag : uint8_t {
  kProbeRestoreByPlugin = 1,  // only the plug-in can write the file
  kProbeRefuse = 2,           // the analysis answers 0
  kProbeExtraFile = 4,        // a second found file follows the first
  kProbeAnswerTwo = 8,        // the analysis answers 2
};

struct ProbeHeader {
  char signature[8];
  uint8_t acceptedBy;  // bit n: the module with id n accepts the sector
  uint8_t flags;
  uint8_t reserved[6];
  uint64_t fileSize;
  uint64_t startOffset;
  uint64_t extraDelta;  // the second file: sectors (a run) or clusters (a chain) behind the first
  uint64_t extraSize;
};

struct ProbeCall {
  bool chain;
  uint64_t startLBA;
  uint64_t endLBA;
  uint64_t lastSector;
  ClusterList clusters;
};

class ProbePlugin : public TandrelPluginInterface {
 public:
  ProbePlugin(int id, const char* extension, bool setsEndLBA) : m_id(id), m_setsEndLBA(setsEndLBA) {
    std::memcpy(m_extension, extension, 3);
  }

  int checkFileFormat(const unsigned char* sector, unsigned long length) override;
  int analyzeFromSector(FileFormatInfoVector& files) override;
  int analyzeFromCluster(FileFormatClusterInfoVector& files) override;
  int cancel() override;
  int restoreSpecialFileFromSector(uint64_t, uint64_t, uint64_t, const char*, uint64_t) override { return 0; }
  int restoreSpecialFileFromCluster(FATTableInfo*, uint64_t, uint64_t, const ClusterList*, const char*,
                                    uint64_t) override {
    return 0;
  }

  // What the tests look at.
  std::vector<ProbeCall> calls() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
  }
  int cancels() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_cancels;
  }
  int id() const { return m_id; }
  bool cancelFlag() const { return getCancelFlag() != 0; }

 private:
  bool readHeader(uint64_t lba, uint32_t bytesPerSector, ProbeHeader& header) const;
  void log(ProbeCall call) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.push_back(std::move(call));
  }

  int m_id;
  bool m_setsEndLBA;
  char m_extension[4] = {};
  mutable std::mutex m_mutex;
  std::vector<ProbeCall> m_calls;
  int m_cancels = 0;
};
