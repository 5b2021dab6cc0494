/*
 * Builds synthetic AVCHD streams from the inside out: bit strings become NAL units, NAL units are
 * joined into elementary streams, and the writer cuts those into 188-byte transport packets behind
 * 4-byte arrival stamps. The writer appends to one buffer and carries the next stamp and a
 * continuity counter per PID from call to call, so the order of calls is the order of the stream.
 * syntheticClip writes the program map first and then the views and audio picture by picture.
 * restamp and insertAdaptationOnly work on a finished stream and count in steps of 192 bytes.
 */
#include "tests/avchd/SourcePackets.h"

#include <algorithm>

#include "avchd/DatabaseOutput.h"

namespace avchdtest {

// Bytes is a std::vector, so argument-dependent lookup does not search this namespace; callers
// outside it need a using directive or declaration.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

namespace {

// Exp-Golomb and plain bits, most significant first, through the database bit writer.
class BitString {
 public:
  void bits(uint32_t count, uint32_t value) { m_out.writeUInt(count, value); }
  // Writes value + 1 in binary, preceded by one zero bit fewer than it has digits. For 4 that is
  // 5, binary 101: the loop stops at length 2 and 00101 goes out. For 0 the code is a single 1.
  void ue(uint32_t value) {
    uint32_t length = 0;
    while ((uint64_t{value} + 1) >> (length + 1)) ++length;
    bits(length, 0);
    bits(length + 1, value + 1);
  }
  void se(int32_t value) { ue(value > 0 ? static_cast<uint32_t>(2 * value - 1) : static_cast<uint32_t>(-2 * value)); }
  // rbsp_stop_one_bit and the zero bits up to the byte border.
  Bytes finish() {
    bits(1, 1);
    // Skips nothing when the stop bit already ends a byte, since 8 - 0 would append a whole zero
    // byte.
    if (m_out.bitLength() % 8) m_out.skipBits(8 - m_out.bitLength() % 8);
    return m_out.getBytes();
  }

 private:
  DatabaseOutput m_out;
};

const Bytes kUuid(16, 0x11);

// The MPEG-2 section CRC: most significant bit first, starting from all ones, without a final
// inversion.
uint32_t crc32Mpeg(const Bytes& bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t byte : bytes) {
    crc ^= uint32_t{byte} << 24;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

Bytes seiMessage(uint8_t payloadType, const Bytes& payload) {
  Bytes message{payloadType};
  size_t size = payload.size();
  // A byte below 255 has to end the size, so 300 becomes FF 2D and exactly 255 becomes FF 00.
  for (; size >= 255; size -= 255) message.push_back(0xFF);
  message.push_back(static_cast<uint8_t>(size));
  return message + payload;
}

Bytes filler(size_t bytes) { return Bytes(bytes, 0xAA); }

}  // namespace

// The payload goes in unchanged, without emulation prevention bytes, so 00 00 01 inside it would
// read as the start of another unit.
Bytes nalUnit(uint8_t header, const Bytes& payload) { return Bytes{0, 0, 1, header} + payload; }

Bytes accessUnitDelimiter(uint8_t primaryPicType) {
  // The three type bits lead the byte and 0x10 is the stop bit behind them: type 1 gives 0x30.
  return Bytes{0} + nalUnit(0x09, {static_cast<uint8_t>(primaryPicType << 5 | 0x10)});
}

Bytes sequenceParameterSet(uint32_t width, uint8_t profile) {
  BitString sps;
  sps.bits(8, profile);
  sps.bits(8, 0x40);  // constraint_set1_flag
  sps.bits(8, 40);    // level 4.0
  sps.ue(0);
  // Profile 100 has these extra fields between the id and the frame number length. For a profile
  // such as 77 a reader would take them for the fields that follow.
  if (profile == 100) {
    sps.ue(1);  // 4:2:0
    sps.ue(0);
    sps.ue(0);
    sps.bits(1, 0);
    sps.bits(1, 0);  // no scaling matrix
  }
  sps.ue(0);  // log2_max_frame_num_minus4
  sps.ue(0);  // pic_order_cnt_type
  sps.ue(2);
  sps.ue(4);  // max_num_ref_frames
  sps.bits(1, 0);
  // The width is coded in macroblocks less one: 1920 gives 119 and 1440 gives 89. Below 16 the
  // subtraction would wrap. The set ends after this field, so there is no height to read.
  sps.ue(width / 16 - 1);
  return nalUnit(0x67, sps.finish());
}

Bytes pictureParameterSet() { return nalUnit(0x68, {0xEE, 0x3C, 0x80}); }

Bytes slice(bool idr, size_t bytes) { return nalUnit(idr ? 0x65 : 0x41, Bytes{0x88} + filler(bytes)); }

Bytes userDataSei(const std::string& marker, const Bytes& data, bool trailingBits) {
  const Bytes payload = kUuid + Bytes(marker.begin(), marker.end()) + data;
  return nalUnit(0x06, seiMessage(5, payload) + (trailingBits ? Bytes{0x80} : Bytes{}));
}

Bytes mdpmData(const std::vector<std::pair<uint8_t, std::array<uint8_t, 4>>>& tags) {
  Bytes data{static_cast<uint8_t>(tags.size())};
  for (const auto& [tag, value] : tags) data = data + Bytes{tag, value[0], value[1], value[2], value[3]};
  return data;
}

Bytes recordingTimeSei(const Bcd7& time) {
  // The seven time bytes are split over two tags, three behind a zero byte and then four. A third
  // tag follows, so the time does not end the list.
  return userDataSei("MDPM", mdpmData({{0x18, {0x00, time[0], time[1], time[2]}},
                                        {0x19, {time[3], time[4], time[5], time[6]}},
                                        {0x70, {0x01, 0x02, 0x03, 0x04}}}));
}

Bytes closedCaptionSei() { return userDataSei("GA94", {0x03, 0xC1, 0xFF}); }

Bytes dependencyDelimiter() { return Bytes{0} + nalUnit(0x18, {0x40, 0x00, 0x43, 0x10}); }

Bytes subsetSequenceParameterSet() { return nalUnit(0x6F, {0x76, 0x00, 0x28, 0xAC, 0xB4}); }

Bytes sliceExtension(bool anchor, size_t bytes) {
  // svc_extension_flag 0, non_idr_flag 1; view 1; anchor_pic_flag; inter_view_flag and the reserved bit.
  return nalUnit(0x74, Bytes{0x40, 0x00, static_cast<uint8_t>(anchor ? 0x47 : 0x43)} + filler(bytes));
}

Bytes offsetMetadataSei(uint8_t offsetSequences, size_t size) {
  // The UUID and marker take 20 bytes of the size, so a size under 20 would wrap. The default 30
  // leaves 10 data bytes; below 27 there is no data[6] and the sequence count is left out.
  Bytes data(size - 20, 0x00);
  if (data.size() > 6) data[6] = static_cast<uint8_t>(0xC0 | offsetSequences);
  const Bytes nested = seiMessage(5, kUuid + Bytes{'O', 'F', 'M', 'D'} + data);
  // operation_point_flag 0, all_view_components_in_au_flag 1, then zero bits to the byte border.
  return nalUnit(0x06, seiMessage(37, Bytes{0x40} + nested) + Bytes{0x80});
}

Bytes registrationDescriptor(uint8_t codingType, uint8_t attributes, uint8_t aspect) {
  return {0x05, 0x08, 'H', 'D', 'M', 'V', 0xFF, codingType, attributes, aspect};
}

Bytes ac3Descriptor(uint8_t sampleRateCode, uint8_t channels) {
  return {0x81, 0x04, static_cast<uint8_t>(sampleRateCode << 5 | 0x08), 0x38, static_cast<uint8_t>(channels << 1 | 1),
          0x00};
}

// Format and rate share one byte: the defaults 6 and 4 give 0x64.
PmtEntry videoEntry(uint8_t videoFormat, uint8_t frameRate, uint8_t aspectRatio) {
  return {0x1B, 0x1011,
          registrationDescriptor(0x1B, static_cast<uint8_t>(videoFormat << 4 | frameRate),
                                 static_cast<uint8_t>(aspectRatio << 4 | 0x0F))};
}

PmtEntry dependentViewEntry(uint8_t videoFormat, uint8_t frameRate, uint8_t aspectRatio) {
  return {0x20, 0x1012,
          registrationDescriptor(0x20, static_cast<uint8_t>(videoFormat << 4 | frameRate),
                                 static_cast<uint8_t>(aspectRatio << 4 | 0x0F))};
}

PmtEntry ac3Entry(uint16_t pid) { return {0x81, pid, registrationDescriptor(0x81, 0x31) + ac3Descriptor()}; }

Bytes pmtSection(const std::vector<PmtEntry>& entries, uint16_t pcrPid) {
  Bytes loop;
  for (const PmtEntry& entry : entries) {
    loop = loop + Bytes{entry.streamType, static_cast<uint8_t>(0xE0 | entry.pid >> 8), static_cast<uint8_t>(entry.pid),
                        static_cast<uint8_t>(0xF0 | entry.descriptors.size() >> 8),
                        static_cast<uint8_t>(entry.descriptors.size())} +
           entry.descriptors;
  }
  // Counts what follows the length field: 9 header bytes, the entries and 4 CRC bytes. The default
  // video and AC-3 entries take 15 + 21 = 36 bytes, so the field says 49 and the section is 52
  // bytes long.
  const size_t sectionLength = 9 + loop.size() + 4;
  Bytes section = Bytes{0x02, static_cast<uint8_t>(0xB0 | sectionLength >> 8), static_cast<uint8_t>(sectionLength),
                        0x00, 0x01, 0xC1, 0x00, 0x00, static_cast<uint8_t>(0xE0 | pcrPid >> 8),
                        static_cast<uint8_t>(pcrPid), 0xF0, 0x00} +
                  loop;
  const auto crc = bigEndian32(crc32Mpeg(section));
  return section + Bytes(crc.begin(), crc.end());
}

void SourcePacketWriter::pmt(const std::vector<PmtEntry>& entries) {
  Bytes payload = Bytes{0x00} + pmtSection(entries);  // pointer field
  // A full payload keeps packet from adding an adaptation field. The map is never continued in a
  // second packet, so a section over 183 bytes would be cut here.
  payload.resize(184, 0xFF);
  packet(0x0100, true, payload);
}

void SourcePacketWriter::pes(uint16_t pid, uint64_t pts, const Bytes& elementary, size_t firstPayload) {
  // Announces a PTS without a DTS and a PES length of 0. The 33 PTS bits are spread over five
  // bytes with marker bits between them: 90000 becomes 21 00 05 BF 21.
  const Bytes header{0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0x80, 0x05,
                     static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)), static_cast<uint8_t>(pts >> 22),
                     static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1), static_cast<uint8_t>(pts >> 7),
                     static_cast<uint8_t>(((pts << 1) & 0xFE) | 1)};
  // A smaller firstPayload moves the first split, so a unit can be made to straddle two packets.
  // With the default, 400 bytes go out as 170, 184 and 46.
  size_t taken = std::min({firstPayload, kFirstPayload, elementary.size()});
  packet(pid, true, header + Bytes(elementary.begin(), elementary.begin() + static_cast<std::ptrdiff_t>(taken)));
  while (taken < elementary.size()) {
    const size_t chunk = std::min<size_t>(184, elementary.size() - taken);
    const auto from = elementary.begin() + static_cast<std::ptrdiff_t>(taken);
    packet(pid, false, Bytes(from, from + static_cast<std::ptrdiff_t>(chunk)));
    taken += chunk;
  }
}

// Leaves m_continuity alone, because a packet without payload does not advance the counter.
void SourcePacketWriter::adaptationOnly(uint16_t pid) {
  Bytes tp{0x47, static_cast<uint8_t>(pid >> 8 & 0x1F), static_cast<uint8_t>(pid), 0x20, 183, 0x10};
  tp.resize(188, 0xFF);
  const uint32_t ats = m_ats & 0x3FFFFFFF;
  m_ats += m_atsStep;
  const auto stamp = bigEndian32(ats);
  m_bytes.insert(m_bytes.end(), stamp.begin(), stamp.end());
  m_bytes.insert(m_bytes.end(), tp.begin(), tp.end());
}

void SourcePacketWriter::packet(uint16_t pid, bool pusi, const Bytes& payload) {
  uint8_t& continuity = m_continuity[pid];
  Bytes tp{0x47, static_cast<uint8_t>((pusi ? 0x40 : 0) | (pid >> 8 & 0x1F)), static_cast<uint8_t>(pid), 0};
  if (payload.size() >= 184) {
    tp[3] = static_cast<uint8_t>(0x10 | continuity);
  } else {
    tp[3] = static_cast<uint8_t>(0x30 | continuity);
    // One of the 184 bytes holds the length itself. 46 payload bytes give a length of 137, a flags
    // byte and 136 of stuffing; 183 give 0, and the length byte stands alone.
    const size_t adaptation = 183 - payload.size();
    tp.push_back(static_cast<uint8_t>(adaptation));
    if (adaptation > 0) tp.push_back(0x00);
    if (adaptation > 1) tp.insert(tp.end(), adaptation - 1, 0xFF);
  }
  continuity = (continuity + 1) & 0x0F;
  tp.insert(tp.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(184, payload.size())));
  // The mask keeps the two copy permission bits zero. m_ats runs on over 32 bits, which does not
  // disturb the stamps because 2^30 divides 2^32.
  const uint32_t ats = m_ats & 0x3FFFFFFF;
  m_ats += m_atsStep;
  const auto stamp = bigEndian32(ats);
  m_bytes.insert(m_bytes.end(), stamp.begin(), stamp.end());
  m_bytes.insert(m_bytes.end(), tp.begin(), tp.end());
}

void restamp(Bytes& stream, uint32_t firstAts, uint32_t step) {
  for (size_t i = 0; i * 192 < stream.size(); ++i) {
    const auto ats = bigEndian32((firstAts + static_cast<uint32_t>(i) * step) & 0x3FFFFFFF);
    std::copy(ats.begin(), ats.end(), stream.begin() + static_cast<std::ptrdiff_t>(192 * i));
  }
}

void insertAdaptationOnly(Bytes& stream, size_t index, uint16_t pid) {
  SourcePacketWriter writer;
  writer.adaptationOnly(pid);
  stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(192 * index), writer.bytes().begin(),
                writer.bytes().end());
  // The inserted packet carries its writer's first stamp, so the whole stream is stamped again; a
  // clip built with another atsStep ends up with steps of 2256.
  restamp(stream, 1000, 2256);
}

Bytes syntheticClip(const ClipSpec& spec) {
  SourcePacketWriter writer(1000, spec.atsStep);
  std::vector<PmtEntry> pmt = spec.pmt;
  if (pmt.empty()) {
    pmt = {videoEntry(spec.videoFormat, spec.frameRate), ac3Entry()};
    // Extends the default map alone: a 3D clip with its own pmt has to list the dependent view
    // itself.
    if (spec.threeDimensional)
      pmt.push_back(dependentViewEntry(spec.dependentVideoFormat, spec.frameRate, spec.dependentAspectRatio));
  }
  writer.pmt(pmt);
  const bool timed = spec.recordingTime != Bcd7{};
  for (size_t i = 0; i < spec.pictures; ++i) {
    // The divisor gop must not be 0.
    const bool intra = i % spec.gop == 0;
    Bytes base = accessUnitDelimiter(intra ? 0 : 1);
    if (intra) base = base + sequenceParameterSet(spec.width) + pictureParameterSet();
    if (intra && timed) base = base + recordingTimeSei(spec.recordingTime);
    writer.pes(0x1011, pictureTime(spec, i), base + slice(intra));
    const size_t dependentPictures = spec.dependentPictures ? spec.dependentPictures : spec.pictures;
    if (spec.threeDimensional && i < dependentPictures) {
      Bytes dependent = dependencyDelimiter();
      if (intra) dependent = dependent + subsetSequenceParameterSet();
      if (i == 0 && spec.offsetSequences)
        dependent = dependent + offsetMetadataSei(spec.offsetSequences, spec.offsetMetadataSize);
      // Two slices: a slice extension is read when the next one starts.
      Bytes slices = sliceExtension(intra) + sliceExtension(intra);
      // Byte 4 follows the start code and the NAL header, so this sets svc_extension_flag, in the
      // first of the two slices.
      if (spec.svcSliceExtension) slices[4] |= 0x80;
      writer.pes(0x1012, pictureTime(spec, i) + spec.dependentDelay, dependent + slices);
    }
    if (i % 3 == 0) writer.pes(0x1100, pictureTime(spec, i), Bytes(60, 0x0B));
  }
  return writer.bytes();
}

}  // namespace avchdtest
