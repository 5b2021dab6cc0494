/*
 * Follows the pictures through one unit by reading the delimiter type of the packets that begin a
 * video PES, and notes each in the record of the fragment that owns the packet.
 */
#include "avchd/PictureScan.h"

namespace {

void notePicture(AVC_FRAGMENT& record, const uint8_t* packet, uint32_t sector, uint32_t offset) {
  const int type = pictureType(packet);
  record.lastPictureType = static_cast<int8_t>(type);
  if (type == kPictureTypeI) {
    if (record.hasIPicture()) {
      record.prevIPicSector = record.iPicSector;
      record.prevIPicOffset = record.iPicOffset;
    }
    record.iPicSector = sector;
    record.iPicOffset = static_cast<int32_t>(offset);
    record.picturesSinceI = 1;
  } else if (type == 1 || type == 2) {
    ++record.picturesSinceI;
  }
}

bool beginsVideoPes(const uint8_t* packet) { return classifyPacket(packet) == AVC_PACKET_VIDEO && packetPusi(packet); }

}  // namespace

void scanPictures(AVC_FRAGMENT* chain, AVC_FRAGMENT& record, const uint8_t* unit, uint32_t unitBytes,
                  uint32_t sector, uint32_t bytesPerSector) {
  record.picturesSinceI = 0;
  // The straddling packet starts in the sector before: with 2048-byte sectors and a tail of 128
  // bytes its offset is 1920.
  if (chain != nullptr && chain->tailLength != 0) {
    const SourcePacketBytes packet = straddlingPacket(*chain, unit);
    if (beginsVideoPes(packet.data())) notePicture(*chain, packet.data(), sector - 1, bytesPerSector - chain->tailLength);
  }
  for (uint32_t offset = record.leadLength; offset + kSourcePacketSize <= unitBytes - record.tailLength;
       offset += kSourcePacketSize) {
    if (beginsVideoPes(unit + offset)) notePicture(record, unit + offset, sector, offset);
  }
}
