/*
 * Moves records from the engines' lists into one merged list, a stretch at a time, while the
 * engines still append to theirs. The caller keeps a cursor per list and passes back the one it
 * was given. Records are shared, not copied, so an exclusion marked here is seen by whoever else
 * holds the record. Uncertain file-system records may be passed over at first and are then added
 * by mergeHeldBackRecords.
 */
#include "controller/RescueFileMerge.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/PathSplit.h"

namespace {

bool mayBeTaken(const ARCHIVE_FILE_INFO& record) { return record.isReady() && !record.isExcluded(); }
// An excluded record does not count as pending even when it never became ready, so it cannot hold
// up a cursor.
bool isPending(const ARCHIVE_FILE_INFO& record) { return !record.isReady() && !record.isExcluded(); }
bool isUncertain(const ARCHIVE_FILE_INFO& record) { return isUncertainRescueKind(record.rescueKind.load()); }

// Clusters alone identify a file's bytes only when it starts at the very beginning of the first
// one; with an offset, two files could share a cluster list and still differ.
bool beginsWithItsFirstCluster(const ARCHIVE_FILE_INFO& record) {
  return record.clusterList && !record.clusterList->empty() && record.sectorOffset == 0 && record.startOffset == 0;
}

// The merged records that begin with a cluster, by that cluster.
using RecordsByFirstCluster = std::unordered_multimap<uint32_t, const ARCHIVE_FILE_INFO*>;

// Several records may begin with the same cluster, hence the multimap. The pointers lead to the
// records, not to the vector's slots, so they stay valid while merged grows, as long as it keeps
// the records.
RecordsByFirstCluster byFirstCluster(const ArchiveFileVector& merged) {
  RecordsByFirstCluster records;
  for (const auto& record : merged)
    if (beginsWithItsFirstCluster(*record)) records.emplace(record->clusterList->front(), record.get());
  return records;
}

// The same bytes: the same size, and the carved file's clusters are the listed file's first ones.
bool holdsTheSameFile(const ARCHIVE_FILE_INFO& listed, const ARCHIVE_FILE_INFO& carved) {
  const ClusterList& own = *carved.clusterList;
  const ClusterList& held = *listed.clusterList;
  // At equal sizes, a listed 10, 11, 12, 13 holds a carved 10, 11, 12 but not 10, 12, 13. The
  // count is compared first so that std::equal cannot run past the end of held.
  return listed.fileSize == carved.fileSize && own.size() <= held.size() && std::equal(own.begin(), own.end(), held.begin());
}

bool equalsIgnoringCase(const char* text, const char* other) {
  const size_t length = std::strlen(text);
  if (length != std::strlen(other)) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(other[i])))
      return false;
  return true;
}

}  // namespace

uint32_t mergeFatRecords(const ArchiveFileVector& list, uint32_t cursor, const FatMergeRules& rules,
                         ArchiveFileVector& merged) {
  // For a list of ready, excluded, pending, ready, the first is taken, the second skipped and 2
  // answered; the next call resumes at the pending one.
  for (; cursor < list.size(); ++cursor) {
    ARCHIVE_FILE_INFO& item = *list[cursor];
    if (isPending(item)) break;
    if (item.isExcluded()) continue;
    if (!rules.avchdRescue && hasStreamFileExtension(item.fileName)) {
      item.excluded = 1;
      continue;
    }
    // The cursor moves past it, so later calls do not see this record again and only
    // mergeHeldBackRecords can still add it.
    if (rules.holdsBackUncertain() && isUncertain(item)) continue;
    merged.push_back(list[cursor]);
  }
  return cursor;
}

uint32_t mergeReadyRecords(const ArchiveFileVector& list, uint32_t cursor, ArchiveFileVector& merged) {
  for (; cursor < list.size(); ++cursor) {
    const ARCHIVE_FILE_INFO& item = *list[cursor];
    if (isPending(item)) break;
    if (mayBeTaken(item)) merged.push_back(list[cursor]);
  }
  return cursor;
}

uint32_t mergeCarvedRecords(const ArchiveFileVector& list, uint32_t cursor, ArchiveFileVector& merged) {
  std::optional<RecordsByFirstCluster> listed;  // made when a carved file needs it
  for (; cursor < list.size(); ++cursor) {
    ARCHIVE_FILE_INFO& item = *list[cursor];
    if (isPending(item)) break;
    if (!mayBeTaken(item)) continue;
    if (beginsWithItsFirstCluster(item)) {
      // Made at most once per call, from merged as it stands at that moment.
      if (!listed) listed = byFirstCluster(merged);
      const auto [first, last] = listed->equal_range(item.clusterList->front());
      if (std::any_of(first, last, [&](const auto& entry) { return holdsTheSameFile(*entry.second, item); })) {
        item.excluded = 1;
        continue;
      }
    }
    merged.push_back(list[cursor]);
  }
  return cursor;
}

// Goes through the whole list without a cursor. It belongs after merges that held uncertain
// records back, and runs once, or the same records would enter merged twice.
void mergeHeldBackRecords(const ArchiveFileVector& list, bool operatorMode,
                          const std::function<bool(const std::shared_ptr<ClusterList>&)>& carvedHolds,
                          ArchiveFileVector& merged) {
  for (const auto& record : list) {
    if (!mayBeTaken(*record) || !isUncertain(*record)) continue;
    if (operatorMode && record->clusterList && carvedHolds(record->clusterList)) continue;
    merged.push_back(record);
  }
}

bool clustersOverlap(const ClusterList& first, const ClusterList& second) {
  // The set is built from the shorter list to keep it small. At equal lengths smaller is second
  // and larger is first, so the two still differ.
  const ClusterList& smaller = first.size() < second.size() ? first : second;
  const ClusterList& larger = first.size() < second.size() ? second : first;
  const std::unordered_set<uint32_t> clusters(smaller.begin(), smaller.end());
  return std::any_of(larger.begin(), larger.end(), [&](uint32_t cluster) { return clusters.count(cluster) != 0; });
}

bool hasStreamFileExtension(const char* path) {
  if (!path) return false;
  platform::PathParts parts;
  platform::splitPath(path, parts);
  return equalsIgnoringCase(parts.ext, ".MTS");
}
