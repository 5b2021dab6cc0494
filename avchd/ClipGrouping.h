#pragma once
// How the clips of a rebuild are ordered and grouped: frame-rate families, recording order, and the
// rule by which a clip starts a new playlist.
#include <cstddef>
#include <cstdint>

#include "avchd/ClipEntry.h"

namespace avchd {

// The frame-rate code of the clip's first H.264 stream, 0 without one.
uint8_t frameRateCode(const ClipEntry& clip);

inline bool inFamily60(uint8_t code) { return code == 1 || code == 4 || code == 7; }
inline bool inFamily50(uint8_t code) { return code == 3 || code == 6; }

// The result of the family filter, passed to the index table.
enum FamilyResult : int { kFamily60Kept = 0, kFamily50Kept = 1, kNoFamilyKept = 2 };

// Latest recording first; clips of equal times keep their order.
void sortLatestFirst(std::vector<ClipEntry>& clips);

// Walks clips in some order and tells where a new playlist begins: at a change of resolution, frame
// rate or 3D, or where the playlist's EP entries would pass the format's limits.
class PlayListGrouping {
 public:
  // True when the clip, walked after the previous one, starts a new playlist.
  bool startsNewPlayList(const ClipEntry& clip);
  // A playlist closed after its 900th clip: the sums restart with that clip's entries.
  void closedAfter(const ClipEntry& clip);

 private:
  struct Sums {
    size_t coarse = 0;
    size_t fine = 0;
  };
  static Sums entriesOf(const ClipEntry& clip);

  const ClipEntry* m_previous = nullptr;
  Sums m_sums;
};

}  // namespace avchd
