/*
 * Reads a clip's frame-rate code, orders clips by recording time and decides where playlists
 * begin. PlayListGrouping carries the previous clip and the running entry-point sums between
 * calls, so it has to see the clips one by one in walking order. It keeps a pointer to the
 * previous clip, which must stay in place until the next call.
 */
#include "avchd/ClipGrouping.h"

#include <algorithm>

#include "avchd/FormatLimits.h"

namespace avchd {

uint8_t frameRateCode(const ClipEntry& clip) {
  for (const ST_STREAM_CODING_INFO& stream : clip.info.streams)
    if (stream.streamCodingType.getByte() == kCodingH264) return stream.frameRate.getByte();
  return 0;
}

void sortLatestFirst(std::vector<ClipEntry>& clips) {
  // The packed BCD bytes run from year to second, so comparing the arrays byte by byte compares
  // the times; clips without a time sort last.
  std::stable_sort(clips.begin(), clips.end(),
                   [](const ClipEntry& a, const ClipEntry& b) { return a.recordingTime > b.recordingTime; });
}

PlayListGrouping::Sums PlayListGrouping::entriesOf(const ClipEntry& clip) {
  Sums sums{clip.info.epCoarse.size(), clip.info.epFine.size()};
  if (clip.info.hasDependentView() && !clip.info.extension.mvcEpMaps.empty()) {
    sums.coarse += clip.info.extension.mvcEpMaps.front().coarse.size();
    sums.fine += clip.info.extension.mvcEpMaps.front().fine.size();
  }
  return sums;
}

bool PlayListGrouping::startsNewPlayList(const ClipEntry& clip) {
  const Sums own = entriesOf(clip);
  const ClipEntry* previous = m_previous;
  m_previous = &clip;
  if (!previous) {
    m_sums = own;
    return false;
  }
  m_sums.coarse += own.coarse;
  m_sums.fine += own.fine;
  const bool differs = clip.info.extension.resolutionCode.value != previous->info.extension.resolutionCode.value ||
                       frameRateCode(clip) != frameRateCode(*previous) ||
                       clip.info.hasDependentView() != previous->info.hasDependentView();
  if (!differs && m_sums.coarse <= kMaxCoarseEntries && m_sums.fine <= kMaxFineEntries) return false;
  // The clip that crossed a limit belongs to the new playlist, so its entries open the new sums.
  m_sums = own;
  return true;
}

void PlayListGrouping::closedAfter(const ClipEntry& clip) { m_sums = entriesOf(clip); }

}  // namespace avchd
