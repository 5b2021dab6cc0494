#pragma once
// The index table ("INDEX.BDM"): first playback, top menu and one title per playlist, each mapped to
// a movie object, and an extension with the 3D and frame-rate family flags and the creation time.
#include <cstdint>

#include "avchd/Bslbf.h"
#include "avchd/DatabaseOutput.h"
#include "avchd/StTimeInfo.h"
#include "avchd/Uimsbf.h"

struct ST_INDEX_EXTENSION_DATA {
  Bslbf<1> lastClipIs3d;
  Bslbf<1> has3d;
  Bslbf<4> format3d;
  Bslbf<4> rate3d;
  Bslbf<1> family60;
  Bslbf<1> family50;
  Bslbf<1> alwaysOne;
  ST_TIME_INFO creation;
};

struct ST_INDEX_TABLE_FILE {
  U16 topMenuMobjId;  // the last movie object
  U16 numberOfTitles;
  ST_INDEX_EXTENSION_DATA extension;
  U16 playlistCount;

  static void write(DatabaseOutput& out, const ST_INDEX_TABLE_FILE& record);
};
