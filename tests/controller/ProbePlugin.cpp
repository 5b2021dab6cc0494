// The probe module: one instance of the tests' plug-in, with the id, extension and end rule the
// build gives it.
#include "tests/controller/ProbePlugin.h"

#include <vector>

#include "common/QzSectorStream.h"
#include "fatrescue/FATTableInfo.h"

namespace {

template <class Record>
void describe(Record& file, const ProbeHeader& header, const char (&extension)[4]) {
  file.fileSize = header.fileSize;
  file.startOffset = header.startOffset;
  file.restoreByPlugin = (header.flags & kProbeRestoreByPlugin) ? 1 : 0;
  std::memcpy(file.extension, extension, sizeof file.extension);
}

uint64_t lastSectorOf(uint64_t first, uint64_t bytes, uint32_t bytesPerSector) {
  return first + (bytes + bytesPerSector - 1) / bytesPerSector - 1;
}

int answer(const ProbeHeader& header) { return (header.flags & kProbeAnswerTwo) ? 2 : 1; }

}  // namespace

int ProbePlugin::checkFileFormat(const unsigned char* sector, unsigned long length) {
  if (length < sizeof(ProbeHeader) || std::memcmp(sector, kProbeSignature, sizeof kProbeSignature) != 0) return 0;
  const auto* header = reinterpret_cast<const ProbeHeader*>(sector);
  return (header->acceptedBy >> m_id & 1) ? 1 : 0;
}

bool ProbePlugin::readHeader(uint64_t lba, uint32_t bytesPerSector, ProbeHeader& header) const {
  std::vector<unsigned char> sector(bytesPerSector);
  QzSectorStream::GetInstance()->ReadSector(sector.data(), bytesPerSector, lba, 1, true);
  std::memcpy(&header, sector.data(), sizeof header);
  return std::memcmp(header.signature, kProbeSignature, sizeof kProbeSignature) == 0 && !(header.flags & kProbeRefuse);
}

int ProbePlugin::analyzeFromSector(FileFormatInfoVector& files) {
  RunningFileEndScope running(*this);
  QZ_FILE_FORMAT_INFO& file = *files[0];
  log({false, file.startLBA, file.endLBA, file.lastSector, {}});
  ProbeHeader header{};
  if (getCancelFlag() || !readHeader(file.startLBA, file.bytesPerSector, header)) return 0;
  describe(file, header, m_extension);
  if (m_setsEndLBA) file.endLBA = lastSectorOf(file.startLBA, file.startOffset + file.fileSize, file.bytesPerSector);
  if (header.flags & kProbeExtraFile) {
    auto extra = std::make_shared<QZ_FILE_FORMAT_INFO>(file);
    extra->startLBA = file.startLBA + header.extraDelta;
    extra->startOffset = 0;
    extra->fileSize = header.extraSize;
    extra->endLBA = lastSectorOf(extra->startLBA, header.extraSize, file.bytesPerSector);
    files.push_back(extra);
  }
  return answer(header);
}

int ProbePlugin::analyzeFromCluster(FileFormatClusterInfoVector& files) {
  RunningFileEndScope running(*this);
  QZ_FILE_FORMAT_CLUSTER_INFO& file = *files[0];
  log({true, file.startLBA, 0, file.lastSector, *file.clusters});
  ProbeHeader header{};
  if (getCancelFlag() || !readHeader(file.startLBA, file.bytesPerSector, header)) return 0;
  describe(file, header, m_extension);
  if ((header.flags & kProbeExtraFile) && header.extraDelta < file.clusters->size()) {
    auto extra = std::make_shared<QZ_FILE_FORMAT_CLUSTER_INFO>(file);
    extra->clusters = std::make_shared<ClusterList>(file.clusters->begin() + static_cast<ptrdiff_t>(header.extraDelta),
                                                    file.clusters->end());
    extra->startLBA = file.fatTableInfo->convertClusterToLBA(extra->clusters->front());
    extra->startOffset = 0;
    extra->fileSize = header.extraSize;
    files.push_back(extra);
  }
  return answer(header);
}

int ProbePlugin::cancel() {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_cancels;
  }
  setCancelFlag(1);
  return 1;
}

namespace {
ProbePlugin g_plugin(PROBE_ID, PROBE_EXTENSION, PROBE_SETS_END_LBA);
}

extern "C" TandrelPluginInterface* getPluginInstance() { return &g_plugin; }
