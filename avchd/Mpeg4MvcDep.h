#pragma once
// Reads the MVC dependent view of a 3D stream as the base view is read: access units open with the
// dependency delimiter, anchor pictures get the entry points of the dependent map, and the offset
// sequence count comes from the "OFMD" user data nested in an MVC scalable nesting SEI.
#include "avchd/Mpeg4Avc.h"

class Mpeg4MvcDep : public Mpeg4Avc {
 public:
  Mpeg4MvcDep();

  // One whole source packet of the dependent view: 1 = go on, 0 = the file is unusable.
  int parseDependentViewPacket(bool pusi, const std::atomic<int>& cancel, uint32_t packetNumber,
                               const uint8_t* packet, size_t size, ClipEntry& clip);

 protected:
  void startAccessUnit(size_t afterDelimiter, uint32_t packetNumber) override;
  bool onNalUnit(uint8_t type, size_t position, ClipEntry& clip) override;
  bool parseCollected(ClipEntry& clip) override;
  void parseUserData(const uint8_t* payload, size_t size, ClipEntry& clip) override;
  EpMapTarget epMap(ClipEntry& clip) override;

 private:
  bool parseSliceExtension();
  void parseMvcSei(ClipEntry& clip);

  int m_sliceHeaderSeen = 0;
};
