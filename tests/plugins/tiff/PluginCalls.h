#pragma once
// Candidates handed to the plug-in as the carving host builds them, and what comes back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fatrescue/FATTableInfo.h"
#include "fatrescue/TandrelPluginInterface.h"
#include "tests/support/ErrorOf.h"

namespace tifftest {

struct RunAnswer {
  int result = 0;
  QZ_FILE_FORMAT_INFO file;
  std::string extension() const { return file.extension; }
};

struct ChainAnswer {
  int result = 0;
  QZ_FILE_FORMAT_CLUSTER_INFO file;
  std::string extension() const { return file.extension; }
};

RunAnswer analyzeRun(TandrelPluginInterface& plugin, uint64_t startLBA, uint64_t endLBA, uint32_t bytesPerSector = 512);
ChainAnswer analyzeChain(TandrelPluginInterface& plugin, const std::shared_ptr<FATTableInfo>& table,
                         const ClusterList& clusters, uint64_t startLBA, uint32_t bytesPerSector = 512);

// A table of the card's geometry without FAT copies: enough to map clusters to sectors.
std::shared_ptr<FATTableInfo> handBuiltTable(uint64_t dataStartLBA, uint32_t sectorsPerCluster,
                                             uint32_t bytesPerSector = 512);

using testsupport::Raised;
using testsupport::raisedBy;

std::vector<uint8_t> readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace tifftest
