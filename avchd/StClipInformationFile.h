#pragma once
// The clip information record of one clip ("%05d.CPI"): recording rate, packet count, presentation
// times, elementary streams, EP maps and the picture attributes of the extension.
#include <vector>

#include "avchd/Bslbf.h"
#include "avchd/BslbfChar.h"
#include "avchd/DatabaseOutput.h"
#include "avchd/Uimsbf.h"

struct ST_EP_FINE {
  Bslbf<3> iEndPositionOffset;
  Uimsbf<11, uint16_t> ptsEpFine;
  Uimsbf<17, uint32_t> spnEpFine;
};

struct ST_EP_COARSE {
  Uimsbf<18, uint32_t> refToEpFineId;
  Uimsbf<14, uint16_t> ptsEpCoarse;
  U32 spnEpCoarse;
};

struct ST_EP_MAP_STREAM {
  U16 pid;
  std::vector<ST_EP_COARSE> coarse;
  std::vector<ST_EP_FINE> fine;
};

struct ST_STREAM_CODING_INFO {
  U16 pid;
  Bslbf<8> streamCodingType;
  Bslbf<4> videoFormat;
  Bslbf<4> frameRate;
  Bslbf<4> aspectRatio;
  Bslbf<1> ccFlag;
  Bslbf<4> audioPresentationType;
  Bslbf<4> samplingFrequency;
};

struct ST_MVC_STREAM_CODING_INFO {
  Bslbf<4> videoFormat;
  Bslbf<4> frameRate;
  Bslbf<4> aspectRatio;
};

struct ST_CLIP_EXTENSION_DATA {
  U8 resolutionCode;  // 1 = 1920, 2 = 1440, 3 = 1280, 4 = 720 pixels wide
  U8 profileIdc;
  Bslbf<1> constraintSet0Flag;
  Bslbf<1> constraintSet1Flag;
  Bslbf<1> constraintSet2Flag;
  Bslbf<1> constraintSet3Flag;
  U8 levelIdc;
  std::vector<ST_MVC_STREAM_CODING_INFO> mvcStreams;  // at most one: the dependent view
  std::vector<ST_EP_MAP_STREAM> mvcEpMaps;            // at most one: the dependent view's map
};

struct ST_CLIP_INFORMATION_FILE {
  Bslbf<8> applicationType;
  U32 tsRecordingRate;  // bytes per second
  U32 numberOfSourcePackets;
  BslbfChar<4> formatIdentifier;
  U32 presentationStartTime;  // 45 kHz
  U32 presentationEndTime;
  std::vector<ST_STREAM_CODING_INFO> streams;  // program-map order
  U16 epMapPid;                                // 0 is written as the base view's PID
  std::vector<ST_EP_COARSE> epCoarse;
  std::vector<ST_EP_FINE> epFine;
  U16 extensionId2;
  ST_CLIP_EXTENSION_DATA extension;

  static void write(DatabaseOutput& out, const ST_CLIP_INFORMATION_FILE& record);

  // A 1080-line progressive clip at 50 or 59.94 frames per second, by its first H.264 stream.
  static bool isProgressive1080(const ST_CLIP_INFORMATION_FILE& record);

  bool hasDependentView() const { return !extension.mvcStreams.empty(); }
};
