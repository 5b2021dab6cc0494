#pragma once
// The program map table of a restored stream: its elementary streams with the coding attributes of
// their HDMV registration and AC-3 descriptors, within the limits the database writers check.
#include <cstddef>
#include <cstdint>

#include "avchd/StClipInformationFile.h"

namespace avchd {

// One table that must lie wholly in the packet's available bytes; false when it does not fit or its
// streams are outside the format.
bool parsePmtSection(const uint8_t* packet, size_t available, ST_CLIP_INFORMATION_FILE& info);

// The elementary-stream loop of a table.
bool parsePmtStreams(const uint8_t* loop, size_t length, ST_CLIP_INFORMATION_FILE& info);

// The adaptation field's length in bytes with its length byte; above 184 the packet is unusable.
size_t adaptationLength(const uint8_t* packet);

}  // namespace avchd
