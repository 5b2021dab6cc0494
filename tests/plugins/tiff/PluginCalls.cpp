/*
 * Builds single candidates for a plug-in, runs its sector or cluster analysis on them and returns
 * the result code together with the record as the plug-in left it. Both kinds go through one
 * template, which differs only in the record type and the method called. The rest are helpers for
 * a bare cluster table and for whole files, which throw when a file cannot be opened or written.
 */
#include "tests/plugins/tiff/PluginCalls.h"

#include <fstream>
#include <iterator>
#include <stdexcept>


namespace tifftest {

namespace {

// Hands the one candidate to the analysis and keeps what comes back in its record.
template <class Answer, class Record, class Analysis>
Answer ask(const std::shared_ptr<Record>& candidate, Analysis analysis) {
  // The plug-in takes a list by reference and answers in its records. The answer is read back
  // through files[0], not the candidate, so a record put in its place is seen too.
  std::vector<std::shared_ptr<Record>> files{candidate};
  Answer answer;
  answer.result = analysis(files);
  answer.file = *files[0];
  return answer;
}

}  // namespace

RunAnswer analyzeRun(TandrelPluginInterface& plugin, uint64_t startLBA, uint64_t endLBA, uint32_t bytesPerSector) {
  auto candidate = std::make_shared<QZ_FILE_FORMAT_INFO>();
  candidate->startLBA = startLBA;
  candidate->endLBA = endLBA;
  // One past the inclusive endLBA: a run from 100 to 107 gets 108.
  candidate->lastSector = endLBA + 1;
  candidate->bytesPerSector = bytesPerSector;
  return ask<RunAnswer>(candidate, [&](FileFormatInfoVector& files) { return plugin.analyzeFromSector(files); });
}

ChainAnswer analyzeChain(TandrelPluginInterface& plugin, const std::shared_ptr<FATTableInfo>& table,
                         const ClusterList& clusters, uint64_t startLBA, uint32_t bytesPerSector) {
  auto candidate = std::make_shared<QZ_FILE_FORMAT_CLUSTER_INFO>();
  *candidate->clusters = clusters;
  // The start is given apart from the clusters, so a file may begin inside the first cluster.
  candidate->startLBA = startLBA;
  candidate->bytesPerSector = bytesPerSector;
  candidate->fatTableInfo = table;
  return ask<ChainAnswer>(candidate, [&](FileFormatClusterInfoVector& files) { return plugin.analyzeFromCluster(files); });
}

std::shared_ptr<FATTableInfo> handBuiltTable(uint64_t dataStartLBA, uint32_t sectorsPerCluster, uint32_t bytesPerSector) {
  return std::make_shared<FATTableInfo>(nullptr, dataStartLBA, sectorsPerCluster, bytesPerSector);
}

std::vector<uint8_t> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace tifftest
