#pragma once
// Walks the IFD chain of a candidate and the SubIFDs it lists, breadth first, names the file by the
// camera and collects the IFDs that size it; then the Exif, GPS and Interoperability IFDs they point
// to, which hold no image but are part of the file all the same. Offsets that lead back to an IFD
// already read are not followed again, and at most kMaxIfds IFDs are read, so a lying file cannot
// keep the walk going.
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/tiff/TiffIfdReader.h"

enum class TiffWalkMode {
  ImagesOnly,  // a run of sectors: an IFD without image data ends the walk unfinished
  EveryIfd,    // a cluster chain: every valid IFD is kept
};

struct TIFF_WALK_RESULT {
  std::vector<TIFF_IFD_INFO> ifds;  // the kept IFDs, in walk order
  uint64_t pointedEnd = 0;          // the end of the farthest Exif, GPS or Interoperability IFD
  bool finished = false;            // the chain and every SubIFD were read to the end
  std::string extension = "TIF";
};

inline constexpr uint32_t kMaxIfds = 256;

// False when the candidate has no TIFF header.
bool walkTiff(TiffIfdReader& reader, TiffWalkMode mode, TIFF_WALK_RESULT& result);

// The end of everything the file's IFDs point to: image data, IFDs and the values they keep outside.
uint64_t tiffExtent(const TIFF_WALK_RESULT& result);

// The largest JPEG picture that a compression-6 IFD points at (RAW files carry full-size previews);
// null when there is none.
const TIFF_IFD_INFO* findEmbeddedJpeg(TiffIfdReader& reader, const std::vector<TIFF_IFD_INFO>& ifds);

// What one candidate holds: a TIFF file of a size that fits its region, or else the largest
// embedded JPEG picture, or nothing.
struct TIFF_FINDING {
  enum Kind { NOTHING, TIFF_FILE, EMBEDDED_JPEG } kind = NOTHING;
  uint64_t size = 0;
  std::string extension;
  uint32_t jpegOffset = 0;  // EMBEDDED_JPEG: where the picture starts in the file
};

TIFF_FINDING analyzeTiff(const TiffByteReader& reader, TiffWalkMode mode);
