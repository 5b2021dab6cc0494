/*
 * Builds clip and playlist records in memory from fixed values and simple counters, so that a test
 * can predict what is written. The stream helpers fill one coding record each; the clip and
 * playlist builders combine them, and the 3D clip is the 2D one with a dependent view added.
 * Everything is returned by value, so a test can alter its record without touching another's.
 */
#include "tests/avchd/DatabaseRecords.h"

namespace avchdtest {

ST_STREAM_CODING_INFO videoStream(uint8_t videoFormat, uint8_t frameRate, uint8_t aspectRatio) {
  ST_STREAM_CODING_INFO stream;
  stream.pid.value = 0x1011;
  stream.streamCodingType = 0x1B;
  stream.videoFormat = videoFormat;
  stream.frameRate = frameRate;
  stream.aspectRatio = aspectRatio;
  stream.ccFlag = 1;
  return stream;
}

ST_STREAM_CODING_INFO audioStream(uint16_t pid, uint8_t codingType) {
  ST_STREAM_CODING_INFO stream;
  stream.pid.value = pid;
  stream.streamCodingType = codingType;
  stream.audioPresentationType = 3;
  stream.samplingFrequency = 1;
  return stream;
}

// The video and audio attributes keep their defaults.
ST_STREAM_CODING_INFO graphicsStream(uint16_t pid, uint8_t codingType) {
  ST_STREAM_CODING_INFO stream;
  stream.pid.value = pid;
  stream.streamCodingType = codingType;
  return stream;
}

// Appends to both vectors and numbers the fine entries from zero, so both should be empty on
// entry. perCoarse must not be zero unless fineCount is zero too, since it is a divisor inside the
// loop.
void fillEpMap(std::vector<ST_EP_COARSE>& coarse, std::vector<ST_EP_FINE>& fine, size_t fineCount, size_t perCoarse) {
  for (size_t i = 0; i < fineCount; ++i) {
    // With i = 3 the time is 360000 and the packet 3000: the coarse entry gets fine index 3, time
    // part 0 and packet 3000, and the fine entry gets 4, 703 and 3000. Bit 19 of the time is in
    // both parts. The coarse entry holds the full packet number, the fine one its low 17 bits, so
    // from i = 132 on the two differ.
    const uint64_t pts = 90000 * (i + 1);
    const auto packet = static_cast<uint32_t>(1000 * i);
    if (i % perCoarse == 0)
      coarse.push_back({{static_cast<uint32_t>(i)}, {static_cast<uint16_t>((pts >> 19) & 0x3FFF)}, {packet}});
    fine.push_back({static_cast<uint8_t>(1 + i % 7), {static_cast<uint16_t>((pts >> 9) & 0x7FF)}, {packet & 0x1FFFF}});
  }
}

ST_CLIP_INFORMATION_FILE twoDimensionalClip(size_t coarse, size_t fine) {
  ST_CLIP_INFORMATION_FILE clip;
  clip.applicationType = 1;
  clip.tsRecordingRate.value = 2250000;
  clip.numberOfSourcePackets.value = 123456;
  clip.formatIdentifier.set("HDMV");
  clip.presentationStartTime.value = 45000;
  clip.presentationEndTime.value = 45000 * 11;
  clip.streams = {videoStream(), audioStream(0x1100, 0x81), audioStream(0x1101, 0x80)};
  // Rounding up keeps the number of coarse entries from exceeding the one asked for: 5 fine
  // entries in 2 groups give 3 per group, with coarse entries at 0 and 3, where rounding down to 2
  // would make three of them. coarse must not be zero.
  fillEpMap(clip.epCoarse, clip.epFine, fine, (fine + coarse - 1) / coarse);
  clip.extensionId2.value = 0x0100;
  clip.extension.resolutionCode.value = 1;
  clip.extension.profileIdc.value = 100;
  clip.extension.constraintSet1Flag = 1;
  clip.extension.levelIdc.value = 40;
  return clip;
}

ST_CLIP_INFORMATION_FILE threeDimensionalClip(size_t coarse, size_t fine) {
  ST_CLIP_INFORMATION_FILE clip = twoDimensionalClip(coarse, fine);
  ST_MVC_STREAM_CODING_INFO view;
  view.videoFormat = 6;
  view.frameRate = 4;
  view.aspectRatio = 3;
  clip.extension.mvcStreams.push_back(view);
  // The dependent view has its own PID and its own map, filled with the same times and packet
  // numbers as the base view's.
  ST_EP_MAP_STREAM map;
  map.pid.value = 0x1012;
  fillEpMap(map.coarse, map.fine, fine, (fine + coarse - 1) / coarse);
  clip.extension.mvcEpMaps.push_back(map);
  return clip;
}

ST_MOVIE_PLAY_LIST_FILE playList(size_t items, bool threeDimensional, size_t pgStreams) {
  ST_MOVIE_PLAY_LIST_FILE record;
  record.extensionId2.value = 0x0100;
  const ST_TIME_ZONE zone = ST_TIME_ZONE::fromBias(-540);
  record.extension.timeInfo = ST_TIME_INFO::of(zone, {0x20, 0x24, 0x05, 0x06, 0x07, 0x08, 0x09});
  if (threeDimensional) {
    // Copies the time set just above, so that assignment has to come first.
    record.extension.extraTimes.push_back(record.extension.timeInfo);
    // One list of groups, to which the loop adds a group per play item through front(); without
    // this element front() would be undefined.
    record.extension.groups.emplace_back();
  }
  for (size_t i = 0; i < items; ++i) {
    ST_PLAY_ITEM item;
    item.clipNumber = static_cast<uint16_t>(i);
    // Each item lasts two seconds in 45 kHz units and starts one second after the one before, so
    // neighbouring items overlap in clip time.
    item.inTime.value = static_cast<uint32_t>(45000 * i);
    item.outTime.value = static_cast<uint32_t>(45000 * i + 90000);
    item.stn.videoEntries.push_back(ST_STN_STREAM_ENTRY::of(videoStream()));
    item.stn.audioEntries.push_back(ST_STN_STREAM_ENTRY::of(audioStream()));
    for (size_t g = 0; g < pgStreams; ++g)
      item.stn.pgEntries.push_back(ST_STN_STREAM_ENTRY::of(graphicsStream(static_cast<uint16_t>(0x1200 + g), 0x90)));
    record.playItems.push_back(item);
    // The mark points at its own play item and sits at that item's start.
    record.marks.push_back({{static_cast<uint16_t>(i)}, item.inTime});
    record.extension.itemTimes.push_back(ST_TIME_INFO::of(zone, {0x20, 0x24, 0x01, 0x02, 0x10, 0x00, 0x00}));
    if (threeDimensional) {
      ST_PLAY_LIST_EXT_GROUP group;
      ST_PLAY_LIST_EXT_ITEM view;
      view.pid.value = 0x1012;
      view.videoFormat = 6;
      view.frameRate = 4;
      view.offsetSequenceCount.value = 2;
      group.items.push_back(view);
      // One reference per presentation-graphics stream, keeping this table as long as pgEntries
      // above.
      for (size_t g = 0; g < pgStreams; ++g) group.pgOffsetRefs.push_back({0xFF});  // no offset sequences
      record.extension.groups.front().push_back(group);
    }
  }
  return record;
}

}  // namespace avchdtest
