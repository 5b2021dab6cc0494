#pragma once
// The kind of a found file by its name's extension, which is also the kind of preview it gets.
#include <cstdint>
#include <string>

enum PreviewFileType : int {
  FT_NONE = 0,
  FT_ICON = 1,  // shown as its icon
  FT_IMAGE = 2,
  FT_VIDEO = 3,
  FT_AUDIO = 4,
  FT_MP4 = 5,
  FT_AVCHD = 6,
  FT_OTHER = 7,
};

PreviewFileType GetFileTypeByExtension(const std::string& name);

// Movies, sound and AVCHD streams: played, with the position slider.
inline bool IsPlayedKind(PreviewFileType type) { return type >= FT_VIDEO && type <= FT_AVCHD; }

// The program's picture of an AVCHD stream file.
inline constexpr int kAvchdStreamBitmap = 150;

// One row of the result list; row i is item i.
struct ResultItem {
  uint32_t nArchiveIndex = 0;  // the found file's index in the controller's list
  int bChecked = 1;
  int bDamaged = 0;  // restored by its plug-in (rescue kind 4)
  uint64_t nSize = 0;
  PreviewFileType nType = FT_OTHER;
};
