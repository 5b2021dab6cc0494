/*
 * Reduces two readings of one volume to the same ListedFile rows, so that formatListing gives
 * texts that can be compared as strings. engineFiles converts records already in memory.
 * sleuthKitFiles runs fsstat for the geometry and fls for the entries, then istat for each file
 * line to get size, short name and sectors, and turns sectors into cluster numbers. The inode it
 * keeps is what sleuthKitContent hands to icat.
 */
#include "tests/fatrescue/Listing.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <tuple>

#include "tests/support/Command.h"

namespace fattest {

namespace {

using testsupport::runCommand;
using testsupport::shellQuote;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Keeps the list's order and joins only steps of exactly +1: {3,4,5,9} gives "3-5,9", and {9,3,4}
// gives "9,3-4", so a fragmented chain stays visible. An empty list gives an empty string.
std::string clusterRuns(const ClusterList& clusters) {
  std::string runs;
  for (size_t i = 0; i < clusters.size();) {
    size_t j = i;
    while (j + 1 < clusters.size() && clusters[j + 1] == clusters[j] + 1) ++j;
    if (!runs.empty()) runs += ',';
    runs += std::to_string(clusters[i]);
    if (j > i) runs += '-' + std::to_string(clusters[j]);
    i = j + 1;
  }
  return runs;
}

std::string displayName(const std::string& shortName, const std::string& longName) {
  return longName.empty() || upper(longName) == upper(shortName) ? upper(shortName) : longName;
}

// The Sleuth Kit shows a deleted short name with '_' where the engine shows 'E'.
std::string sleuthKitDisplayName(std::string shortName, const std::string& shown, bool deleted) {
  // A shown name that differs by more than case is the long name. A deleted "_MG_1.JPG" equals its
  // short name, falls through and becomes "EMG_1.JPG".
  if (!shown.empty() && upper(shown) != upper(shortName)) return shown;
  if (deleted && !shortName.empty() && shortName[0] == '_') shortName[0] = 'E';
  return upper(shortName);
}

// Only image is quoted; tool and more reach the shell as they are. The exit status is not passed
// on.
std::string sleuthKit(const std::string& tool, const std::string& image, uint64_t startSector, const std::string& more) {
  return runCommand("timeout 60 " + tool + " -o " + std::to_string(startSector) + " " + shellQuote(image) + " " + more)
      .output;
}

// The first number of a line "label: N ..." in the tool's output; 0 when there is none.
uint64_t numberAfter(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  // stoull skips blanks and stops at the first character that is no digit, so "2048 - 81919" gives
  // 2048.
  return at == std::string::npos ? 0 : std::stoull(text.substr(at + label.size()));
}

}  // namespace

std::string formatListing(std::vector<ListedFile> files) {
  // Sorting by cluster, then name, removes the order in which each side walked the directories.
  std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
    return std::tie(a.firstCluster, a.name) < std::tie(b.firstCluster, b.name);
  });
  std::string text;
  for (const auto& file : files)
    text += std::to_string(file.firstCluster) + '\t' + std::to_string(file.size) + '\t' + file.name + '\t' +
            clusterRuns(file.clusters) + '\n';
  return text;
}

std::vector<ListedFile> engineFiles(const ArchiveFileVector& records) {
  std::vector<ListedFile> files;
  for (const auto& record : records) {
    if (record->rescueKind == RESCUE_KIND_FAT_ORPHAN_CHAIN) continue;
    files.push_back({static_cast<uint32_t>(record->startPosition), record->fileSize,
                     displayName(record->fileName, record->longFileName),
                     record->clusterList ? *record->clusterList : ClusterList{}});
  }
  return files;
}

std::vector<ListedFile> sleuthKitFiles(const std::string& image, uint64_t startSector) {
  const std::string layout = sleuthKit("fsstat", image, startSector, "");
  const uint64_t clusterArea = numberAfter(layout, "** Cluster Area: ");
  const uint64_t sectorsPerCluster = numberAfter(layout, "Cluster Size: ") / numberAfter(layout, "Sector Size: ");
  std::vector<ListedFile> files;
  std::istringstream listed(sleuthKit("fls", image, startSector, "-r -p"));
  for (std::string line; std::getline(listed, line);) {
    // "r/r 519:\tDCIM/NAME.JPG", deleted "r/r * 6:\tNAME.JPG", orphans "-/r * 77(realloc):\t..."
    const size_t tab = line.find(":\t");
    // The length check comes first because the deleted mark is compared at position 4.
    if (line.size() < 5 || (line.compare(0, 4, "r/r ") != 0 && line.compare(0, 4, "-/r ") != 0) ||
        tab == std::string::npos)
      continue;
    const bool deleted = line.compare(4, 2, "* ") == 0;
    // Parsing stops at ':' or '(', so "77(realloc)" gives 77.
    const std::string inode = std::to_string(std::stoull(line.substr(deleted ? 6 : 4)));
    const std::string path = line.substr(tab + 2);
    const std::string stat = sleuthKit("istat", image, startSector, inode);
    ListedFile file;
    file.inode = inode;
    file.size = numberAfter(stat, "Size: ");
    if (file.size == 0) continue;
    const auto nameAt = stat.find("Name: ") + 6;
    const std::string shortName = stat.substr(nameAt, stat.find('\n', nameAt) - nameAt);
    file.name = sleuthKitDisplayName(shortName, path.substr(path.rfind('/') + 1), deleted);
    std::istringstream sectors(stat.substr(stat.find("Sectors:") + 8));
    for (uint64_t sector; sectors >> sector;) {
      // A sector below the cluster area would wrap around in the unsigned subtraction that
      // follows.
      if (sector == 0 || sector < clusterArea) continue;
      // Data clusters count from 2: with the area at 600 and 4 sectors per cluster, sectors 608 to
      // 611 all give 8 / 4 + 2 = 4, which is stored once.
      const auto cluster = static_cast<uint32_t>((sector - clusterArea) / sectorsPerCluster + 2);
      if (file.clusters.empty() || file.clusters.back() != cluster) file.clusters.push_back(cluster);
    }
    file.firstCluster = file.clusters.empty() ? 0 : file.clusters.front();
    files.push_back(std::move(file));
  }
  return files;
}

std::string sleuthKitContent(const std::string& image, uint64_t startSector, const std::string& inode) {
  return sleuthKit("icat", image, startSector, inode);
}

}  // namespace fattest
