/*
 * Runs the engine on a FAT card image and sets its results against those of The Sleuth Kit. The
 * run itself is checked first: the image must be unchanged after it, and no cluster may belong to
 * two records. The result then goes into a text listing, made by the same formatter as the one
 * from The Sleuth Kit, or into a byte comparison of files matched by first cluster. Failures are
 * gtest expectations, so the checks belong inside a running test.
 */
#include "tests/fatrescue/CardChecks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "fatrescue/StdFATRescue.h"
#include "tests/fatrescue/Listing.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"

namespace fattest {

namespace {

// A digest of an image's size and of the bytes of its data extents with their positions: cards are
// sparse images of up to a few GiB, and a write anywhere changes an extent or makes a new one.
std::string imageDigest(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  const off_t size = lseek(fd, 0, SEEK_END);
  // The size goes in because a hole added at the end makes no new extent. std::hash values are
  // only comparable within one run of the program.
  size_t digest = std::hash<off_t>{}(size);
  std::vector<char> chunk(1 << 20);
  for (off_t at = lseek(fd, 0, SEEK_DATA); at >= 0 && at < size; at = lseek(fd, at, SEEK_DATA)) {
    const off_t hole = lseek(fd, at, SEEK_HOLE);
    while (at < hole) {
      const ssize_t got = pread(fd, chunk.data(), std::min<off_t>(chunk.size(), hole - at), at);
      if (got <= 0) break;
      digest = digest * 31 + std::hash<off_t>{}(at);
      digest = digest * 31 + std::hash<std::string_view>{}(std::string_view(chunk.data(), static_cast<size_t>(got)));
      at += got;
    }
  }
  close(fd);
  return std::to_string(digest);
}

}  // namespace

std::string missingCardTool() {
  for (const char* tool : {"mkfs.fat", "sfdisk", "mcopy", "mshowfat", "fls", "istat", "fsstat", "timeout"})
    if (!testsupport::toolAvailable(tool)) return tool;
  return "";
}

EngineRun analyzeUnchanged(const std::string& image, uint32_t sectorSize) {
  const std::string before = imageDigest(image);
  EngineRun run = runEngine(image, sectorSize);
  EXPECT_EQ(imageDigest(image), before) << "the analysis wrote to the card";
  // emplace keeps the first owner, so a cluster that comes up again, even in the same record,
  // fails and the message names both.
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

// Keyed by first cluster, the one thing both sides know a file by here; of two files with the same
// first cluster, the later one listed stays.
std::map<uint32_t, std::string> sleuthKitContents(const FatImage& card) {
  std::map<uint32_t, std::string> contents;
  for (const auto& file : sleuthKitFiles(card.path(), card.partitionStart()))
    contents[file.firstCluster] = sleuthKitContent(card.path(), card.partitionStart(), file.inode);
  return contents;
}

void expectContents(const EngineRun& run, const std::string& image, const std::map<uint32_t, std::string>& contents) {
  const uint32_t clusterBytes = run.engine->getClusterBufferSize();
  const uint32_t sectorBytes = clusterBytes / run.engine->getSectorPerCluster();
  for (const auto& record : run.records) {
    if (record->rescueKind != RESCUE_KIND_FAT_CHAIN) continue;
    std::string content;
    for (uint32_t cluster : *record->clusterList) {
      const auto bytes = testsupport::readBytes(image, run.engine->convertClusterToLBA(cluster) * sectorBytes, clusterBytes);
      content.append(bytes.begin(), bytes.end());
    }
    // Cuts the slack of the last cluster: a file of 5000 bytes in clusters of 2048 was read as
    // 6144. A cluster list that is too short gets zero bytes appended instead.
    content.resize(record->fileSize);
    const auto expected = contents.find(static_cast<uint32_t>(record->startPosition));
    // Guards the dereference below. A missing entry ends the whole comparison, so later records
    // are not looked at.
    ASSERT_NE(expected, contents.end()) << record->fileName;
    EXPECT_EQ(content, expected->second) << record->fileName;
  }
}

}  // namespace fattest
