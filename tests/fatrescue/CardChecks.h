#pragma once
// What every engine test on a card checks, and the two listings it compares.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "tests/fatrescue/EngineRun.h"
#include "tests/fatrescue/FatImage.h"
#include "tests/support/TempDir.h"

namespace fattest {

// The tools that make and read the cards; empty when all are installed.
std::string missingCardTool();

// The engine's analysis of an image: it must write nothing to it and give every cluster to one
// record at most.
EngineRun analyzeUnchanged(const std::string& image, uint32_t sectorSize = 0);

std::string sleuthKitListing(const FatImage& card);
std::string engineListing(const EngineRun& run);

// What icat gives for each regular file of the card, by first cluster.
std::map<uint32_t, std::string> sleuthKitContents(const FatImage& card);

// Every record along a FAT chain holds, where the engine maps its clusters on the image, what icat
// gave for the file of its first cluster.
void expectContents(const EngineRun& run, const std::string& image, const std::map<uint32_t, std::string>& contents);

// A test on cards in a folder of its own, skipped where the tools are missing.
template <typename Base = testing::Test>
class CardTest : public Base {
 protected:
  void SetUp() override {
    if (const std::string tool = missingCardTool(); !tool.empty()) GTEST_SKIP() << tool << " is not installed";
  }

  testsupport::TempDir m_dir;
};

}  // namespace fattest
