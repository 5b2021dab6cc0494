#pragma once
// Database records for the writer tests, valid unless a test spoils them.
#include <cstddef>
#include <cstdint>

#include "avchd/StClipInformationFile.h"
#include "avchd/StMoviePlayListFile.h"

namespace avchdtest {

ST_STREAM_CODING_INFO videoStream(uint8_t videoFormat = 6, uint8_t frameRate = 4, uint8_t aspectRatio = 3);
ST_STREAM_CODING_INFO audioStream(uint16_t pid = 0x1100, uint8_t codingType = 0x81);
ST_STREAM_CODING_INFO graphicsStream(uint16_t pid, uint8_t codingType);

// An EP map of fine entries one second apart, with a coarse entry every `perCoarse` entries.
void fillEpMap(std::vector<ST_EP_COARSE>& coarse, std::vector<ST_EP_FINE>& fine, size_t fineCount, size_t perCoarse);

// One H.264 stream and two audio streams, 2D, with c coarse and f fine entries.
ST_CLIP_INFORMATION_FILE twoDimensionalClip(size_t coarse = 2, size_t fine = 5);

// The same with an MVC dependent view and its EP map.
ST_CLIP_INFORMATION_FILE threeDimensionalClip(size_t coarse = 2, size_t fine = 5);

// A playlist of `items` play items, each with one video and one audio stream; with `pgStreams`
// presentation-graphics streams each and, for 3D, the dependent-view tables.
ST_MOVIE_PLAY_LIST_FILE playList(size_t items, bool threeDimensional = false, size_t pgStreams = 0);

}  // namespace avchdtest
