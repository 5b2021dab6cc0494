#pragma once
// Finds the picture starts of one unit: the type of every access unit delimiter that begins a video
// PES packet, the position of the last I picture and the pictures counted since.
#include <cstdint>

#include "avchd/AvcFragment.h"

// record receives the unit's whole packets; in an extension, chain is the fragment extended, to
// which the packet straddling its tail and the unit belongs.
void scanPictures(AVC_FRAGMENT* chain, AVC_FRAGMENT& record, const uint8_t* unit, uint32_t unitBytes,
                  uint32_t sector, uint32_t bytesPerSector);
