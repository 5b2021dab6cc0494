#include "controller/RescueFileMerge.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>

#include "platform/PathSplit.h"

namespace {

bool mayBeTaken(const ARCHIVE_FILE_INFO& record) { return record.isReady() && !record.isExcluded(); }
bool isPending(const ARCHIVE_FILE_INFO& record) { return !record.isReady() && !record.isExcluded(); }
bool isUncertain(const ARCHIVE_FILE_INFO& record) { return isUncertainRescueKind(record.rescueKind.load()); }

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
  for (; cursor < list.size(); ++cursor) {
    ARCHIVE_FILE_INFO& item = *list[cursor];
    if (isPending(item)) break;
    if (item.isExcluded()) continue;
    if (!rules.avchdRescue && hasStreamFileExtension(item.fileName)) {
      item.excluded = 1;
      continue;
    }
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
