#pragma once
// A carving candidate as a chain of clusters, for the plug-in targets: the clusters from 2 on,
// cluster 2 at the file's first sector, in the order they lie on the card or backwards, so that a
// walk meets the file's bytes in another order. The chain's table has no FAT copies: the plug-ins
// follow the clusters they are given.
#include <cstdint>
#include <memory>

#include "fatrescue/FATTableInfo.h"
#include "fatrescue/TandrelPluginInterface.h"

struct FuzzChainShape {
  uint64_t fileLBA;
  uint32_t sectorsPerCluster;
  uint32_t bytesPerSector;
  uint64_t lastSector;  // 0: not given
};

inline std::shared_ptr<QZ_FILE_FORMAT_CLUSTER_INFO> fuzzChain(const FuzzChainShape& shape, uint32_t clusters,
                                                              bool backwards) {
  auto chain = std::make_shared<QZ_FILE_FORMAT_CLUSTER_INFO>();
  chain->fatTableInfo =
      std::make_shared<FATTableInfo>(nullptr, shape.fileLBA, shape.sectorsPerCluster, shape.bytesPerSector);
  for (uint32_t i = 0; i < clusters; ++i) chain->clusters->push_back(2 + (backwards ? clusters - 1 - i : i));
  chain->startLBA = chain->fatTableInfo->convertClusterToLBA(chain->clusters->front());
  chain->lastSector = shape.lastSector;
  chain->bytesPerSector = shape.bytesPerSector;
  return chain;
}
