/*
 * Adapts the packet walk of Mpeg4Avc to the dependent view by overriding its virtual steps. The
 * delimiter says nothing about the picture here, so the type comes from the first slice extension,
 * which is collected and parsed once the next one begins. SEI units are freed of emulation bytes,
 * unwrapped from their nesting message and handed to the base class, which calls back into
 * parseUserData. Entry points go to a separate map in the clip extension.
 */
#include "avchd/Mpeg4MvcDep.h"

#include <cstring>

#include "avchd/FormatLimits.h"
#include "avchd/NalBitReader.h"

using namespace avchd;

namespace {

// Lies outside the values 0 to 3 that the base view uses, so it cannot be confused with
// kOtherPicture.
constexpr int kAnchorPicture = 4;
constexpr uint64_t kSeiMvcScalableNesting = 37;

// The bytes of a NAL unit without its emulation-prevention bytes (the 03 of every 00 00 03).
std::vector<uint8_t> withoutEmulationPrevention(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> plain;
  plain.reserve(bytes.size());
  int zeros = 0;
  for (uint8_t byte : bytes) {
    if (zeros >= 2 && byte == 3) {
      // The count restarts after a dropped byte, so 00 00 03 00 00 03 loses both of its 03 bytes.
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    plain.push_back(byte);
  }
  return plain;
}

// Skips the view list of an MVC scalable nesting SEI up to its nested message.
bool skipNestingHeader(NalBitReader& reader, size_t bits) {
  // Each view id takes 10 bits, and an operation point adds 3 for the temporal id. A count that
  // reaches the number of payload bits cannot fit and is refused before it is multiplied. With
  // both flags 0 and one view, 1 + 1 + 1 + 10 = 13 bits are read, and alignment puts the nested
  // message 2 bytes in.
  uint32_t operationPoint = 0;
  uint32_t allViews = 0;
  uint64_t viewsMinus1 = 0;
  if (!reader.readBit(operationPoint)) return false;
  if (!operationPoint) {
    if (!reader.readBit(allViews)) return false;
    if (!allViews) {
      if (!reader.readUe(viewsMinus1) || viewsMinus1 >= bits) return false;
      if (!reader.skipBits((viewsMinus1 + 1) * 10)) return false;
    }
  } else {
    if (!reader.readUe(viewsMinus1) || viewsMinus1 >= bits) return false;
    if (!reader.skipBits((viewsMinus1 + 1) * 10 + 3)) return false;  // view ids, temporal id
  }
  reader.alignToByte();
  return true;
}

}  // namespace

Mpeg4MvcDep::Mpeg4MvcDep() : Mpeg4Avc(View{kNalDependencyDelimiter, kNalSubsetSps, kAnchorPicture, false}) {}

int Mpeg4MvcDep::parseDependentViewPacket(bool pusi, const std::atomic<int>& cancel, uint32_t packetNumber,
                                          const uint8_t* packet, size_t size, ClipEntry& clip) {
  return parsePacket(pusi, cancel, packetNumber, packet, size, clip);
}

// The parameter set check is armed for every unit, since it is not yet known whether the picture
// is an anchor.
void Mpeg4MvcDep::startAccessUnit(size_t, uint32_t packetNumber) {
  m_auFirstPacket = packetNumber;
  m_sliceHeaderSeen = 0;
  m_spsCheckPending = true;
}

bool Mpeg4MvcDep::onNalUnit(uint8_t type, size_t position, ClipEntry& clip) {
  switch (type) {
    case kNalSei:
      if (!finishNal(kNalSei, position, clip)) return false;
      if (!m_userDataTaken) startCollecting(kNalSei, position);
      return true;
    case kNalSliceExtension:
      // Finishing comes first because parsing a collected slice sets m_sliceHeaderSeen, which then
      // keeps this slice from being collected.
      if (m_nalCollecting && !finishNal(m_nalType, position, clip)) return false;
      if (!m_sliceHeaderSeen) startCollecting(kNalSliceExtension, position);
      return true;
    case kNalDependencyDelimiter:
      m_auSecondDelimiter = 1;
      return true;
    default:
      return true;
  }
}

bool Mpeg4MvcDep::parseCollected(ClipEntry& clip) {
  if (m_nalType == kNalSliceExtension) return parseSliceExtension();
  if (m_nalType == kNalSei) parseMvcSei(clip);
  return true;
}

bool Mpeg4MvcDep::parseSliceExtension() {
  // nal_unit_header_mvc_extension: svc_extension_flag first, anchor_pic_flag in its third byte.
  if (m_nalBytes.size() < 3 || (m_nalBytes[0] & 0x80)) return false;
  m_sliceHeaderSeen = 1;
  m_auPictureType = (m_nalBytes[2] & 0x04) ? kAnchorPicture : kOtherPicture;
  return true;
}

// The declared sizes count bytes without emulation prevention, so that is removed before any
// offset is computed. Messages that do not fit are ignored and do not fail the packet.
void Mpeg4MvcDep::parseMvcSei(ClipEntry& clip) {
  const std::vector<uint8_t> bytes = withoutEmulationPrevention(m_nalBytes);
  SeiMessageHead head{};
  if (!readSeiMessageHead(bytes.data(), bytes.size(), head)) return;
  if (head.payloadType != kSeiMvcScalableNesting) return;
  const size_t end = head.payloadOffset + head.payloadSize;
  NalBitReader reader(bytes.data(), end, head.payloadOffset);
  if (!skipNestingHeader(reader, head.payloadSize * 8)) return;
  const size_t nested = reader.bytePosition();
  if (nested < end) parseSeiMessage(bytes.data() + nested, end - nested, clip);
}

void Mpeg4MvcDep::parseUserData(const uint8_t* payload, size_t size, ClipEntry& clip) {
  if (size < 30 || m_userDataTaken || std::memcmp(payload + 16, "OFMD", 4) != 0) return;
  // Only the low six bits are the count: 0xC2 gives 2.
  clip.offsetSequenceCount = payload[26] & 0x3F;
  m_userDataTaken = 1;
}

Mpeg4Avc::EpMapTarget Mpeg4MvcDep::epMap(ClipEntry& clip) {
  auto& maps = clip.info.extension.mvcEpMaps;
  // The map is created with the first entry point, so a view without any adds no empty map to the
  // clip.
  if (maps.empty()) maps.push_back(ST_EP_MAP_STREAM{{kPidDependentView}, {}, {}});
  return {maps.front().coarse, maps.front().fine};
}
