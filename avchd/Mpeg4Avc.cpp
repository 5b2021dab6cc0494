/*
 * Turns 192-byte source packets into facts about access units and into EP map entries. parsePacket
 * locates the payload, walks its start codes with findNalStart and hands each NAL unit to
 * onNalUnit, which starts or finishes the collection of units worth parsing; parseCollected then
 * passes them to the SPS or SEI readers. What is learned about the current picture gathers in the
 * m_au fields until endAccessUnit evaluates and clears them. Packets must therefore come in stream
 * order, and setAccessUnitPts has to follow the previous endAccessUnit and precede the one that
 * closes its unit.
 */
#include "avchd/Mpeg4Avc.h"

#include <algorithm>
#include <cstring>

#include "avchd/EpMap.h"
#include "avchd/NalBitReader.h"

using namespace avchd;

namespace {

constexpr uint32_t kSeiUserDataUnregistered = 5;
constexpr size_t kUserDataMarker = 16;  // the 4 bytes after the 16-byte UUID
constexpr size_t kUserDataMinimum = 20;

// In these profiles the SPS has extra fields for chroma format, bit depths and scaling lists
// before the frame number length. The codes carry no markers, so a wrong answer here would shift
// every later field, the width included.
bool isHighProfile(uint8_t profile) {
  switch (profile) {
    case 44: case 83: case 86: case 100: case 110: case 118: case 122: case 244: return true;
    default: return false;
  }
}

// Nothing is kept of the list; it is decoded only because its length in bits depends on its
// values. A scale of 0 means that the remaining entries are not coded, so the loop has to stop
// there.
bool skipScalingList(NalBitReader& reader, int size) {
  int64_t lastScale = 8;
  int64_t nextScale = 8;
  for (int j = 0; j < size && nextScale != 0; ++j) {
    int64_t delta = 0;
    if (!reader.readSe(delta)) return false;
    // The second modulo keeps the result in 0 to 255 for negative sums: 8 with a delta of -10
    // gives -2, which becomes 254.
    nextScale = ((lastScale + delta) % 256 + 256) % 256;
    if (nextScale != 0) lastScale = nextScale;
  }
  return true;
}

uint8_t resolutionCodeOfWidth(uint64_t width) {
  switch (width) {
    case 1920: return 1;
    case 1440: return 2;
    case 1280: return 3;
    case 720: return 4;
    default: return 0;
  }
}

}  // namespace

Mpeg4Avc::Mpeg4Avc() : Mpeg4Avc(View{kNalDelimiter, kNalSps, 0, true}) {}

Mpeg4Avc::Mpeg4Avc(const View& view) : m_view(view) {}

void Mpeg4Avc::reset() {
  m_carry = {};
  m_carryValid = 0;
  m_spsTaken = 0;
  m_closedCaption = 0;
  m_userDataTaken = 0;
  m_firstIIdr = 0;
  m_fieldPairs = 0;
  m_firstIPts = kNoTime;
  m_firstType2Pts = kNoTime;
  m_largestPts = kNoTime;
  resetAccessUnit();
}

// Clears what belongs to one picture. The carry stays, because a start code can begin in the last
// packet of one access unit and end in the first of the next.
void Mpeg4Avc::resetAccessUnit() {
  m_auHasSps = 0;
  m_spsCheckPending = false;
  m_auSecondDelimiter = 0;
  m_auPts = kNoTime;
  m_auPictureType = kOtherPicture;
  m_auFirstPacket = 0;
  m_auLastPacket = 0;
  m_auIdr = 0;
  m_nalType = 0;
  m_nalCollecting = 0;
  m_nalTruncated = false;
  m_nalBytes.clear();
}

int Mpeg4Avc::parseBaseViewPacket(bool pusi, const std::atomic<int>& cancel, uint32_t packetNumber,
                                  const uint8_t* packet, size_t size, ClipEntry& clip) {
  return parsePacket(pusi, cancel, packetNumber, packet, size, clip);
}

// Bytes 0 to 3 are the time stamp header, so the transport packet starts at 4 and its payload at 8
// plus the adaptation field. With pusi set, the PES header is skipped too: 9 fixed bytes plus the
// length held in the last of them. Without an adaptation field and with a length of 10, the offset
// is 17 + 10 = 27. The limit of 175 keeps the index of that length byte at 191 or below.
Mpeg4Avc::Payload Mpeg4Avc::payloadOffset(const uint8_t* packet, bool pusi) {
  const unsigned control = (packet[7] >> 4) & 3;
  const size_t adaptation = (control == 2 || control == 3) ? packet[8] + 1u : 0u;
  if (adaptation > 184 || (pusi && adaptation > 175)) return {false, false, 0};
  // A packet that only carries an adaptation field (a PCR, stuffing) has no payload to look at.
  if (!pusi && (control == 2 || adaptation == 184)) return {true, true, 0};
  const size_t offset = pusi ? adaptation + 17 + packet[adaptation + 16] : 8 + adaptation;
  if (offset >= kPacketSize) return {false, false, 0};
  return {true, false, offset};
}

// Searches the carry and the rest of the packet as one run of bytes. A match needs the header byte
// as well, so a start code that ends exactly at the packet's end is left to the next call, which
// sees it through the carry.
Mpeg4Avc::NalStart Mpeg4Avc::findNalStart(size_t from) {
  std::array<uint8_t, 3 + kPacketSize> work{};
  const size_t prefix = m_carryValid ? 3 : 0;
  std::copy(m_carry.begin(), m_carry.begin() + prefix, work.begin());
  std::copy(m_packet + from, m_packet + kPacketSize, work.begin() + prefix);
  const size_t length = prefix + kPacketSize - from;
  // The carry precedes only the first search of a packet; later searches start behind a unit
  // already found.
  m_carryValid = 0;
  size_t i = 0;
  while (i + 3 < length) {
    // A zero in the third place may still belong to a start code one or two bytes on, so the
    // window moves by one. Another value that completes no start code here cannot be part of a
    // later one beginning inside the window, so three bytes are skipped.
    if (work[i + 2] == 0) {
      ++i;
      continue;
    }
    if (work[i] == 0 && work[i + 1] == 0 && work[i + 2] == 1)
      return {true, static_cast<uint8_t>(work[i + 3] & 0x1F), from + i + 4 - prefix};
    i += 3;
  }
  return {false, 0, kPacketSize};
}

// Returns 0 for a malformed packet, for a unit that fails to parse and for a cancel alike, so a
// caller that needs the difference has to look at the flag. A packet without payload returns early
// and leaves the carry and any collection untouched.
int Mpeg4Avc::parsePacket(bool pusi, const std::atomic<int>& cancel, uint32_t packetNumber, const uint8_t* packet,
                          size_t size, ClipEntry& clip) {
  if (size < kPacketSize) return 0;
  const Payload payload = payloadOffset(packet, pusi);
  if (!payload.valid) return 0;
  if (payload.empty) return 1;
  m_packet = packet;
  m_payloadStart = payload.offset;
  m_collectStart = payload.offset;  // a unit continued from an earlier packet
  size_t position = payload.offset;
  // A packet that opens a PES packet must have the view's delimiter as its first NAL unit. It is
  // consumed here, so a delimiter that later reaches onNalUnit is a second one in the same access
  // unit.
  if (pusi) {
    const NalStart delimiter = findNalStart(position);
    if (!delimiter.found || delimiter.type != m_view.delimiterType) return 0;
    startAccessUnit(delimiter.position, packetNumber);
    position = delimiter.position;
  }
  m_auLastPacket = packetNumber;
  while (position < kPacketSize) {
    if (cancel.load(std::memory_order_relaxed)) return 0;
    const NalStart nal = findNalStart(position);
    if (!nal.found) {
      // The unit runs on into the next packet, so all bytes to the end are stored, even those that
      // may turn out to begin a start code; finishNal removes them again.
      if (m_nalCollecting && !appendCollected(m_collectStart, kPacketSize)) return 0;
      break;
    }
    // Only the first unit after the delimiter counts. The flag outlives the packet, since that
    // unit may start in the next one.
    if (m_spsCheckPending) {
      m_auHasSps = nal.type == m_view.spsType;
      m_spsCheckPending = false;
    }
    if (!onNalUnit(nal.type, nal.position, clip)) return 0;
    position = nal.position;
  }
  std::copy(packet + kPacketSize - 3, packet + kPacketSize, m_carry.begin());
  m_carryValid = 1;
  return 1;
}

void Mpeg4Avc::startAccessUnit(size_t afterDelimiter, uint32_t packetNumber) {
  m_auPictureType = kOtherPicture;
  if (afterDelimiter < kPacketSize) {
    const int primaryPicType = m_packet[afterDelimiter] >> 5;
    if (primaryPicType <= 2) m_auPictureType = primaryPicType;
  }
  m_auFirstPacket = packetNumber;
  m_spsCheckPending = m_auPictureType == 0;
}

bool Mpeg4Avc::onNalUnit(uint8_t type, size_t position, ClipEntry& clip) {
  switch (type) {
    case kNalSei:
      if (!finishNal(kNalSei, position, clip)) return false;
      startCollecting(kNalSei, position);
      return true;
    case kNalSps:
      // Once an SPS has been accepted, later ones are not collected, so the clip keeps the
      // attributes of the first.
      if (!m_spsTaken) startCollecting(kNalSps, position);
      return true;
    case kNalPps:
      return finishNal(kNalSps, position, clip);  // an SPS counts only when its PPS follows
    case kNalDelimiter:
      m_auSecondDelimiter = 1;
      return true;
    default:
      if (type >= 1 && type <= kNalIdrSlice) {
        if (!finishNal(kNalSei, position, clip)) return false;
        if (type == kNalIdrSlice) m_auIdr = 1;
      }
      return true;
  }
}

void Mpeg4Avc::startCollecting(uint8_t type, size_t position) {
  m_nalType = type;
  m_nalCollecting = 1;
  m_nalTruncated = false;
  m_nalBytes.clear();
  m_collectStart = position;
}

// Returns false only for an impossible range. An oversized SPS or SEI ends its collection and
// still returns true, so it does not make the file unusable.
bool Mpeg4Avc::appendCollected(size_t from, size_t to) {
  if (to > kPacketSize || from > to) return false;
  if (m_nalTruncated) return true;
  const size_t room = kMaxCollected - m_nalBytes.size();
  if (to - from > room) {
    // A unit that runs on this long is no SPS or SEI of a camera: it is ignored. Of a slice only
    // the header is read, so its first bytes are kept.
    if (m_nalType == kNalSps || m_nalType == kNalSei) {
      m_nalCollecting = 0;
      m_nalBytes.clear();
      return true;
    }
    to = from + room;
    m_nalTruncated = true;
  }
  m_nalBytes.insert(m_nalBytes.end(), m_packet + from, m_packet + to);
  return true;
}

bool Mpeg4Avc::finishNal(uint8_t type, size_t position, ClipEntry& clip) {
  if (!collecting(type)) return true;
  // A start code and its header take 4 bytes, so this one began at position - 4. If position is
  // m_payloadStart + 1, three of its bytes lay in the previous packet and are cut from the end of
  // m_nalBytes. A truncated unit never stored its tail, so nothing is cut.
  if (position <= m_payloadStart + 4) {
    // The new start code began in the previous packet: its bytes there were collected already.
    const size_t inPrevious = m_payloadStart + 4 - position;
    if (!m_nalTruncated) {
      if (inPrevious > m_nalBytes.size()) return false;
      m_nalBytes.resize(m_nalBytes.size() - inPrevious);
    }
  } else if (!appendCollected(m_collectStart, position - 4)) {
    return false;
  }
  // appendCollected may just have dropped the unit, in which case there is nothing to parse and
  // the packet still succeeds.
  const bool ok = !m_nalCollecting || parseCollected(clip);
  m_nalCollecting = 0;
  m_nalBytes.clear();
  return ok;
}

bool Mpeg4Avc::parseCollected(ClipEntry& clip) {
  if (m_nalType == kNalSps) return parseSps(clip);
  if (m_nalType == kNalSei) parseSeiMessage(m_nalBytes.data(), m_nalBytes.size(), clip);
  return true;
}

// Walks the SPS only as far as the width. A false result makes the packet fail, and the profile
// and level fields are already written to the clip by then.
bool Mpeg4Avc::parseSps(ClipEntry& clip) {
  const std::vector<uint8_t>& bytes = m_nalBytes;
  if (bytes.size() < 3) return false;
  ST_CLIP_EXTENSION_DATA& extension = clip.info.extension;
  extension.profileIdc.value = bytes[0];
  extension.constraintSet0Flag = (bytes[1] >> 7) & 1;
  extension.constraintSet1Flag = (bytes[1] >> 6) & 1;
  extension.constraintSet2Flag = (bytes[1] >> 5) & 1;
  extension.constraintSet3Flag = (bytes[1] >> 4) & 1;
  extension.levelIdc.value = bytes[2];

  NalBitReader reader(bytes.data(), bytes.size(), 3);
  uint64_t value = 0;
  uint32_t flag = 0;
  if (!reader.readUe(value)) return false;  // seq_parameter_set_id
  if (isHighProfile(bytes[0])) {
    uint64_t chromaFormat = 0;
    if (!reader.readUe(chromaFormat)) return false;
    if (chromaFormat == 3 && !reader.readBit(flag)) return false;  // separate_colour_plane_flag
    if (!reader.readUe(value) || !reader.readUe(value)) return false;  // bit depths
    if (!reader.readBit(flag) || !reader.readBit(flag)) return false;  // bypass, scaling matrix present
    if (flag) {
      // The first six lists hold 16 entries and the others 64; 4:4:4 video has four more of the
      // large ones.
      const int lists = chromaFormat == 3 ? 12 : 8;
      for (int i = 0; i < lists; ++i) {
        uint32_t present = 0;
        if (!reader.readBit(present)) return false;
        if (present && !skipScalingList(reader, i < 6 ? 16 : 64)) return false;
      }
    }
  }
  uint64_t pocType = 0;
  if (!reader.readUe(value) || !reader.readUe(pocType)) return false;  // log2_max_frame_num_minus4
  if (pocType == 0 && !reader.readUe(value)) return false;
  if (pocType == 1) {
    int64_t offset = 0;
    uint64_t cycle = 0;
    if (!reader.readBit(flag) || !reader.readSe(offset) || !reader.readSe(offset) || !reader.readUe(cycle))
      return false;
    // The count comes from the stream without a limit, but each code takes at least one bit, so
    // the loop ends with the data.
    for (uint64_t i = 0; i < cycle; ++i)
      if (!reader.readSe(offset)) return false;
  }
  uint64_t widthInMbsMinus1 = 0;
  if (!reader.readUe(value) || !reader.readBit(flag) || !reader.readUe(widthInMbsMinus1)) return false;
  // The bound has to precede the multiplication, which could wrap in 64 bits: 2^60 + 120
  // macroblocks times 16 would come out as 1920. A real value of 119 gives 120 * 16 = 1920.
  if (widthInMbsMinus1 + 1 >= (uint64_t{1} << 28)) return false;
  const uint8_t resolution = resolutionCodeOfWidth((widthInMbsMinus1 + 1) * 16);
  if (!resolution) return false;
  extension.resolutionCode.value = resolution;
  m_spsTaken = 1;
  return true;
}

void Mpeg4Avc::parseSeiMessage(const uint8_t* bytes, size_t size, ClipEntry& clip) {
  SeiMessageHead head{};
  if (!readSeiMessageHead(bytes, size, head) || head.payloadType != kSeiUserDataUnregistered) return;
  parseUserData(bytes + head.payloadOffset, head.payloadSize, clip);
}

void Mpeg4Avc::parseUserData(const uint8_t* payload, size_t size, ClipEntry& clip) {
  if (size < kUserDataMinimum) return;
  const uint8_t* marker = payload + kUserDataMarker;
  if (std::memcmp(marker, "GA94", 4) == 0) m_closedCaption = 1;
  if (std::memcmp(marker, "MDPM", 4) == 0 && !m_userDataTaken) parseRecordingTime(payload, size, clip);
}

void Mpeg4Avc::parseRecordingTime(const uint8_t* payload, size_t size, ClipEntry& clip) {
  if (size <= kUserDataMinimum) return;
  const unsigned tags = payload[kUserDataMinimum];
  std::array<uint8_t, 3> date{};
  std::array<uint8_t, 4> time{};
  bool haveDate = false;
  bool haveTime = false;
  // Byte 20 holds the number of tags, and each tag takes 5 bytes from byte 21 on. Tag i ends at 26
  // + 5 * i, so two tags need 31 bytes. The search stops at tag 0x19, so the date tag has to come
  // before it.
  for (size_t i = 0; i < tags && 26 + 5 * i <= size; ++i) {
    const uint8_t* tag = payload + 21 + 5 * i;
    if (tag[0] == 0x18) {
      std::copy(tag + 2, tag + 5, date.begin());  // year high, year low, month
      haveDate = true;
    } else if (tag[0] == 0x19) {
      std::copy(tag + 1, tag + 5, time.begin());  // day, hour, minute, second
      haveTime = true;
      break;
    }
  }
  if (!haveDate || !haveTime) return;
  clip.recordingTime = {date[0], date[1], date[2], time[0], time[1], time[2], time[3]};
  // Set only when both tags were found; an incomplete message leaves the next one to be tried.
  m_userDataTaken = 1;
}

void Mpeg4Avc::endAccessUnit(ClipEntry& clip) {
  if (m_auPictureType == m_view.anchorPictureType) {
    // The first anchor picture with a time decides whether the stream is treated as field pairs,
    // so this must run before addEpEntry, which relies on m_fieldPairs.
    if (m_firstIPts == kNoTime) {
      m_firstIIdr = m_auIdr;
      m_firstIPts = m_auPts;
      m_fieldPairs = m_auSecondDelimiter ? 1 : 0;
    }
    addEpEntry(clip);
  }
  if (m_view.recordsLeadingTime && m_auPictureType == 2 && m_firstType2Pts == kNoTime) m_firstType2Pts = m_auPts;
  // In a stream of field pairs, a unit with a single delimiter lacks its second field and does not
  // raise the largest time.
  const bool counted = !m_fieldPairs || m_auSecondDelimiter;
  // kNoTime is the largest 64-bit value, so it is tested apart: as a time it would beat all
  // others, and as the start value none could exceed it.
  if (counted && m_auPts != kNoTime && (m_largestPts == kNoTime || m_auPts > m_largestPts)) m_largestPts = m_auPts;
  resetAccessUnit();
}

Mpeg4Avc::EpMapTarget Mpeg4Avc::epMap(ClipEntry& clip) { return {clip.info.epCoarse, clip.info.epFine}; }

// An entry point needs a time, a parameter set directly after the delimiter and, with field pairs,
// both fields. Other anchor pictures are passed over without an error.
void Mpeg4Avc::addEpEntry(ClipEntry& clip) {
  if (m_auPts == kNoTime || !m_auHasSps) return;
  if (m_fieldPairs && !m_auSecondDelimiter) return;
  const EpMapTarget map = epMap(clip);
  avchd::addEpEntry(map.coarse, map.fine, m_auPts, m_auFirstPacket, m_auLastPacket);
}
