#pragma once
// Reads one restored stream file and decides whether it can become a clip: the recording rate from
// the arrival time stamps, the streams from the program map table, the EP maps and picture attributes
// from the picture parsers, and the presentation times. A file that cannot become a clip answers 0;
// only a read failure of the file raises.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "avchd/ClipEntry.h"
#include "avchd/Mpeg4Avc.h"
#include "avchd/Mpeg4MvcDep.h"

class DatabaseElement {
 public:
  DatabaseElement() = default;
  virtual ~DatabaseElement() = default;
  DatabaseElement(const DatabaseElement&) = delete;
  DatabaseElement& operator=(const DatabaseElement&) = delete;

  // 1 when the file is a usable clip, filled into the entry; 0 otherwise.
  virtual int analyze(const std::string& path, ClipEntry* clip);

  // Written by the facade from another thread; cleared when an analysis starts.
  std::atomic<int> cancel{0};

 private:
  // 1 to go on, 0 when the file is unusable.
  int analyzePacket(const uint8_t* packet, size_t available, uint32_t packetNumber, ClipEntry& clip);
  bool updateRecordingRate(size_t available, const uint8_t* packet, ST_CLIP_INFORMATION_FILE& info);
  static uint64_t readPts(size_t available, const uint8_t* packet);
  static uint32_t getFrameDuration(const ST_CLIP_INFORMATION_FILE& info);
  bool computePresentationTimes(ST_CLIP_INFORMATION_FILE& info) const;
  int checkLimits(ClipEntry& clip) const;

  uint32_t m_lastAts = kNoAts;
  Mpeg4Avc m_baseView;
  Mpeg4MvcDep m_dependentView;

  static constexpr uint32_t kNoAts = 0xFFFFFFFF;
};
