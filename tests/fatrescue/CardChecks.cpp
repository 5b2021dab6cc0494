#include "tests/fatrescue/CardChecks.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/fatrescue/Listing.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"

namespace fattest {

std::string missingCardTool() {
  for (const char* tool : {"mkfs.fat", "sfdisk", "mcopy", "mshowfat", "fls", "istat", "fsstat", "timeout"})
    if (!testsupport::toolAvailable(tool)) return tool;
  return "";
}

EngineRun analyzeUnchanged(const std::string& image) {
  const std::string before = testsupport::fileDigest(image);
  EngineRun run = runEngine(image);
  EXPECT_EQ(testsupport::fileDigest(image), before) << "the analysis wrote to the card";
  std::map<uint32_t, std::string> owners;
  for (const auto& record : run.records)
    for (uint32_t cluster : *record->clusterList)
      EXPECT_TRUE(owners.emplace(cluster, record->fileName).second)
          << "cluster " << cluster << " given to " << owners[cluster] << " and " << record->fileName;
  return run;
}

std::string sleuthKitListing(const FatImage& card) {
  return formatListing(sleuthKitFiles(card.path(), card.partitionStart()));
}

std::string engineListing(const EngineRun& run) { return formatListing(engineFiles(run.records)); }

}  // namespace fattest
