#pragma once
// A plug-in of the tests' own, for a made-up format, built as modules under several names. A file
// of the format begins a sector with the signature "HLVPROBE" followed by a header that says which
// of the modules accept it, how the analysis answers, and the file's size; every module logs the
// candidates it is given, so that the tests see what the host offers.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/QzSectorStream.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/TandrelPluginInterface.h"

inline constexpr char kProbeSignature[8] = {'H', 'L', 'V', 'P', 'R', 'O', 'B', 'E'};

enum ProbeFlag : uint8_t {
  kProbeRestoreByPlugin = 1,  // only the plug-in can write the file
  kProbeRefuse = 2,           // the analysis answers 0
  kProbeExtraFile = 4,        // a second found file follows the first
  kProbeAnswerTwo = 8,        // the analysis answers 2
  kProbeEditsChain = 16,      // drops the last cluster of the chain it was given, in place
  kProbeNoSectorSize = 32,    // answers a sector size of 0
  kProbeNoClusters = 64,      // answers a chain file without clusters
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

// Defined in the header: the tests that look into a module's instance need the whole class.
namespace probedetail {

template <class Record>
inline void describe(Record& file, const ProbeHeader& header, const char (&extension)[4]) {
  file.fileSize = header.fileSize;
  file.startOffset = header.startOffset;
  file.restoreByPlugin = (header.flags & kProbeRestoreByPlugin) ? 1 : 0;
  std::memcpy(file.extension, extension, sizeof file.extension);
}

inline uint64_t lastSectorOf(uint64_t first, uint64_t bytes, uint32_t bytesPerSector) {
  return first + (bytes + bytesPerSector - 1) / bytesPerSector - 1;
}

inline int answer(const ProbeHeader& header) { return (header.flags & kProbeAnswerTwo) ? 2 : 1; }

}  // namespace probedetail

inline int ProbePlugin::checkFileFormat(const unsigned char* sector, unsigned long length) {
  if (length < sizeof(ProbeHeader) || std::memcmp(sector, kProbeSignature, sizeof kProbeSignature) != 0) return 0;
  const auto* header = reinterpret_cast<const ProbeHeader*>(sector);
  return (header->acceptedBy >> m_id & 1) ? 1 : 0;
}

inline bool ProbePlugin::readHeader(uint64_t lba, uint32_t bytesPerSector, ProbeHeader& header) const {
  std::vector<unsigned char> sector(bytesPerSector);
  QzSectorStream::GetInstance()->ReadSector(sector.data(), bytesPerSector, lba, 1, true);
  std::memcpy(&header, sector.data(), sizeof header);
  return std::memcmp(header.signature, kProbeSignature, sizeof kProbeSignature) == 0 && !(header.flags & kProbeRefuse);
}

inline int ProbePlugin::analyzeFromSector(FileFormatInfoVector& files) {
  RunningFileEndScope running(*this);
  QZ_FILE_FORMAT_INFO& file = *files[0];
  log({false, file.startLBA, file.endLBA, file.lastSector, {}});
  ProbeHeader header{};
  if (getCancelFlag() || !readHeader(file.startLBA, file.bytesPerSector, header)) return 0;
  probedetail::describe(file, header, m_extension);
  if (m_setsEndLBA)
    file.endLBA = probedetail::lastSectorOf(file.startLBA, file.startOffset + file.fileSize, file.bytesPerSector);
  if (header.flags & kProbeExtraFile) {
    auto extra = std::make_shared<QZ_FILE_FORMAT_INFO>(file);
    extra->startLBA = file.startLBA + header.extraDelta;
    extra->startOffset = 0;
    extra->fileSize = header.extraSize;
    extra->endLBA = probedetail::lastSectorOf(extra->startLBA, header.extraSize, file.bytesPerSector);
    files.push_back(extra);
  }
  return probedetail::answer(header);
}

inline int ProbePlugin::analyzeFromCluster(FileFormatClusterInfoVector& files) {
  RunningFileEndScope running(*this);
  QZ_FILE_FORMAT_CLUSTER_INFO& file = *files[0];
  log({true, file.startLBA, 0, file.lastSector, *file.clusters});
  ProbeHeader header{};
  if (getCancelFlag() || !readHeader(file.startLBA, file.bytesPerSector, header)) return 0;
  probedetail::describe(file, header, m_extension);
  if (header.flags & kProbeEditsChain) file.clusters->pop_back();
  if (header.flags & kProbeNoSectorSize) file.bytesPerSector = 0;
  if (header.flags & kProbeNoClusters) file.clusters = std::make_shared<ClusterList>();
  if ((header.flags & kProbeExtraFile) && header.extraDelta < file.clusters->size()) {
    auto extra = std::make_shared<QZ_FILE_FORMAT_CLUSTER_INFO>(file);
    extra->clusters = std::make_shared<ClusterList>(file.clusters->begin() + static_cast<ptrdiff_t>(header.extraDelta),
                                                    file.clusters->end());
    extra->startLBA = file.fatTableInfo->convertClusterToLBA(extra->clusters->front());
    extra->startOffset = 0;
    extra->fileSize = header.extraSize;
    files.push_back(extra);
  }
  return probedetail::answer(header);
}

inline int ProbePlugin::cancel() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_cancels;
  }
  setCancelFlag(1);
  return 1;
}
