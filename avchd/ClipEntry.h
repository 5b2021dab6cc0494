#pragma once
// One restored stream file of a database rebuild, and what its clip information will hold.
#include <array>
#include <cstdint>
#include <string>

#include "avchd/StClipInformationFile.h"

struct ClipEntry {
  std::string sourcePath;
  ST_CLIP_INFORMATION_FILE info;
  std::array<uint8_t, 7> recordingTime{};  // packed BCD YYYY MM DD hh mm ss; all zero when none
  std::string streamName;                  // "%05d.MTS" once the clip is numbered
  uint8_t offsetSequenceCount = 0;         // 3D offset sequences of the dependent view
};
