#pragma once
// Which records of the engines' lists of found files enter the controller's merged list, and when.
// A record may be taken once it is ready and not excluded. Every list is taken in its own order and
// its cursor stops at the first record that is neither ready nor excluded, so a record that is not
// ready yet is looked at again, with everything behind it, at the next merge.
#include <cstdint>
#include <functional>
#include <memory>

#include "fatrescue/ArchiveFileInfo.h"

struct FatMergeRules {
  bool avchdRescue = false;
  bool operatorMode = false;
  // Uncertain records wait for the final merge.
  bool holdsBackUncertain() const { return avchdRescue || operatorMode; }
};

// The running merge of the file-system list from the cursor on; answers the new cursor. Without
// AVCHD salvage the list's ".MTS" files are excluded (the stream salvage owns movies); uncertain
// records that are held back do not stop the cursor.
uint32_t mergeFatRecords(const ArchiveFileVector& list, uint32_t cursor, const FatMergeRules& rules,
                         ArchiveFileVector& merged);
// The merge of the carving or the AVCHD list from the cursor on; answers the new cursor.
uint32_t mergeReadyRecords(const ArchiveFileVector& list, uint32_t cursor, ArchiveFileVector& merged);
// The merge of the carving list, where a carved file that a record already merged holds (the same
// size from the first byte of the same clusters, as when a damaged allocation bitmap lets the
// carving scan a listed file's clusters) is not listed again: it is marked excluded instead.
uint32_t mergeCarvedRecords(const ArchiveFileVector& list, uint32_t cursor, ArchiveFileVector& merged);
// The final merge of the held-back uncertain records, once every worker has ended. In operator
// mode a record that shares a cluster with a carved file (carvedHolds) is dropped.
void mergeHeldBackRecords(const ArchiveFileVector& list, bool operatorMode,
                          const std::function<bool(const std::shared_ptr<ClusterList>&)>& carvedHolds,
                          ArchiveFileVector& merged);

// Whether any cluster of the one list is also in the other.
bool clustersOverlap(const ClusterList& first, const ClusterList& second);
// Whether the path's extension is ".MTS", in any case.
bool hasStreamFileExtension(const char* path);
