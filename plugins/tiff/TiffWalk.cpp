/*
 * Turns a candidate's directories into a finding. walkTiff gathers the IFDs and reports whether it
 * got to the end, tiffExtent derives the file size from them, and analyzeTiff accepts that size if
 * the walk finished and the size fits the region; otherwise findEmbeddedJpeg searches the same
 * IFDs for a picture. The set of known offsets and the read count are shared by the image walk and
 * the walk of the pointed IFDs, so one bound covers both.
 */
#include "plugins/tiff/TiffWalk.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "plugins/tiff/TiffExtensionRule.h"
#include "plugins/tiff/TiffRawDataRecord.h"

namespace {

constexpr uint32_t kJpegCompression = 6;

bool hasImageData(const TIFF_IFD_INFO& ifd) { return ifd.compression != 0 && ifd.dataOffset != 0 && ifd.dataLength != 0; }

// IFDs that only hold values: queued once each, read after the images' walk.
void notePointedIfds(const TIFF_IFD_INFO& ifd, std::unordered_set<uint32_t>& known, std::vector<uint32_t>& pointed) {
  for (uint32_t offset : {ifd.exifIfdOffset, ifd.gpsIfdOffset, ifd.interopIfdOffset})
    if (offset != 0 && known.insert(offset).second) pointed.push_back(offset);
}

// Reads the pointed IFDs and those they point to in turn, within the walk's bound. One that cannot be
// read adds nothing; false when the walk cannot be finished (a cancel, or the bound reached).
bool readPointedIfds(TiffIfdReader& reader, std::unordered_set<uint32_t>& known, std::vector<uint32_t>& pointed,
                     uint32_t& read, uint64_t& pointedEnd) {
  while (!pointed.empty()) {
    if (reader.cancelled() || read == kMaxIfds) return false;
    const uint32_t offset = pointed.back();
    pointed.pop_back();
    TIFF_IFD_INFO ifd;
    // Counted before the read, so an unreadable IFD uses up the bound as well; walkTiff counts an
    // IFD after it was read.
    ++read;
    if (!reader.readIfd(offset, ifd)) {
      if (reader.cancelled()) return false;
      continue;
    }
    pointedEnd = std::max(pointedEnd, ifd.ifdEnd);
    notePointedIfds(ifd, known, pointed);
  }
  return true;
}

}  // namespace

bool walkTiff(TiffIfdReader& reader, TiffWalkMode mode, TIFF_WALK_RESULT& result) {
  result = TIFF_WALK_RESULT{};
  uint32_t next = 0;
  if (!reader.parseTiffHeader(next)) return false;

  std::deque<uint32_t> pending;        // SubIFDs still to read, first in first out
  std::vector<uint32_t> pointed;       // Exif, GPS and Interoperability IFDs still to read
  std::unordered_set<uint32_t> known = {next};  // IFDs read or pending
  uint32_t read = 0;
  for (;;) {
    if (reader.cancelled() || read == kMaxIfds) return true;
    TIFF_IFD_INFO ifd;
    // From here on, true with result.finished still false means that there is a TIFF header but
    // the size is not reliable. The IFDs kept so far stay in the result for the JPEG search.
    if (!reader.readIfd(next, ifd)) return true;
    ++read;
    const bool rawData = applyExtensionRule(ifd, result.extension);
    // Must run before the SubIFDs are moved out below: it takes the first of them as the raw
    // data's offset and empties the list.
    const auto rawDataRecord = rawData ? makeRawDataRecord(reader, ifd) : std::nullopt;
    if (mode == TiffWalkMode::ImagesOnly && !hasImageData(ifd)) return true;

    notePointedIfds(ifd, known, pointed);
    const std::vector<uint32_t> subIfds = std::move(ifd.subIfds);
    next = ifd.nextIfdOffset;
    ifd.subIfds.clear();
    result.ifds.push_back(std::move(ifd));
    if (rawDataRecord) result.ifds.push_back(*rawDataRecord);

    for (uint32_t subIfd : subIfds) {
      if (!known.insert(subIfd).second) continue;
      // With 200 IFDs read and 56 pending the bound of 256 is already used up, so the walk ends
      // unfinished.
      if (read + pending.size() >= kMaxIfds) return true;  // more IFDs than will ever be read
      pending.push_back(subIfd);
    }
    // The chain goes on before a pending SubIFD is taken. An offset already known ends the chain,
    // which stops loops; if it is a pending SubIFD, it is still read from the queue.
    if (next != 0 && known.insert(next).second) continue;
    if (pending.empty()) {
      result.finished = readPointedIfds(reader, known, pointed, read, result.pointedEnd);
      return true;
    }
    next = pending.front();
    pending.pop_front();
  }
}

uint64_t tiffExtent(const TIFF_WALK_RESULT& result) {
  // The sum below is widened first: 0xFFFFFFF0 + 0x20 gives 0x100000010, where 32 bits would wrap
  // to 0x10.
  uint64_t extent = result.pointedEnd;
  for (const TIFF_IFD_INFO& ifd : result.ifds)
    extent = std::max({extent, static_cast<uint64_t>(ifd.dataOffset) + ifd.dataLength, ifd.dataEnd, ifd.ifdEnd});
  return extent;
}

const TIFF_IFD_INFO* findEmbeddedJpeg(TiffIfdReader& reader, const std::vector<TIFF_IFD_INFO>& ifds) {
  const TIFF_IFD_INFO* best = nullptr;
  for (const TIFF_IFD_INFO& ifd : ifds) {
    // The length is compared first, so the card is read just for a picture that would beat the
    // best so far. Zero lengths drop out, and of two equal lengths the earlier one stays.
    if (ifd.compression != kJpegCompression || ifd.dataLength <= (best ? best->dataLength : 0)) continue;
    if (reader.checkEmbeddedJpeg(ifd)) best = &ifd;
  }
  return best;
}

TIFF_FINDING analyzeTiff(const TiffByteReader& reader, TiffWalkMode mode) {
  TIFF_FINDING finding;
  TiffIfdReader ifdReader(reader);
  TIFF_WALK_RESULT walk;
  if (!walkTiff(ifdReader, mode, walk)) return finding;
  const uint64_t size = tiffExtent(walk);
  if (walk.finished && size != 0 && size <= reader.regionSize()) {
    finding.kind = TIFF_FINDING::TIFF_FILE;
    finding.size = size;
    finding.extension = walk.extension;
    return finding;
  }
  // After a cancel no fallback is tried, and the finding stays NOTHING.
  if (reader.cancelled()) return finding;
  if (const TIFF_IFD_INFO* jpeg = findEmbeddedJpeg(ifdReader, walk.ifds)) {
    finding.kind = TIFF_FINDING::EMBEDDED_JPEG;
    finding.size = jpeg->dataLength;
    finding.extension = "JPG";
    finding.jpegOffset = jpeg->dataOffset;
  }
  return finding;
}
