#pragma once
// The playlist record ("%05d.MPL"): up to 900 play items with their times and selectable streams,
// one mark per item, and an extension with time stamps and, for 3D, the dependent-view tables.
#include <cstdint>
#include <vector>

#include "avchd/Bslbf.h"
#include "avchd/DatabaseOutput.h"
#include "avchd/StClipInformationFile.h"
#include "avchd/StTimeInfo.h"
#include "avchd/Uimsbf.h"

struct ST_STN_STREAM_ATTRIBUTES {
  Bslbf<8> streamCodingType;
  Bslbf<4> videoFormat;
  Bslbf<4> frameRate;
  Bslbf<4> audioPresentationType;
  Bslbf<4> samplingFrequency;
};

struct ST_STN_STREAM_ENTRY {
  U16 pid;
  ST_STN_STREAM_ATTRIBUTES attributes;

  // The entry of a clip's stream, its attributes copied.
  static ST_STN_STREAM_ENTRY of(const ST_STREAM_CODING_INFO& stream);
};

struct ST_STN_TABLE {
  U8 videoCount;
  U8 audioCount;
  U8 pgCount;
  U8 igCount;
  std::vector<ST_STN_STREAM_ENTRY> videoEntries;
  std::vector<ST_STN_STREAM_ENTRY> audioEntries;
  std::vector<ST_STN_STREAM_ENTRY> pgEntries;
  std::vector<ST_STN_STREAM_ENTRY> igEntries;
};

struct ST_PLAY_ITEM {
  uint16_t clipNumber = 0;  // written as five digits
  U32 inTime;               // 45 kHz
  U32 outTime;
  ST_STN_TABLE stn;
};

struct ST_PLAY_LIST_MARK {
  U16 playItemId;
  U32 markTimeStamp;
};

struct ST_PLAY_LIST_EXT_ITEM {
  U16 pid;
  Bslbf<4> videoFormat;
  Bslbf<4> frameRate;
  Uimsbf<6, uint8_t> offsetSequenceCount;
};

struct ST_PLAY_LIST_EXT_GROUP {
  std::vector<ST_PLAY_LIST_EXT_ITEM> items;
  std::vector<U8> pgOffsetRefs;  // one per presentation-graphics stream
};

struct ST_PLAY_LIST_EXTENSION_DATA {
  ST_TIME_INFO timeInfo;
  std::vector<ST_TIME_INFO> itemTimes;   // one per play item
  std::vector<ST_TIME_INFO> extraTimes;  // 3D playlists only
  std::vector<std::vector<ST_PLAY_LIST_EXT_GROUP>> groups;  // only the first list is written
};

struct ST_MOVIE_PLAY_LIST_FILE {
  std::vector<ST_PLAY_ITEM> playItems;
  std::vector<ST_PLAY_LIST_MARK> marks;
  U16 extensionId2;
  ST_PLAY_LIST_EXTENSION_DATA extension;

  static void write(DatabaseOutput& out, const ST_MOVIE_PLAY_LIST_FILE& record);
};
