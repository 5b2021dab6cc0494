#pragma once
// A synthetic source-packet builder: AVCHD transport streams of 192-byte packets made byte by byte,
// with the H.264 and MVC units the analysis looks at (nothing here is decodable video).
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace avchdtest {

using Bytes = std::vector<uint8_t>;
using Bcd7 = std::array<uint8_t, 7>;

Bytes operator+(Bytes a, const Bytes& b);

// NAL units with a 3-byte start code.
Bytes nalUnit(uint8_t header, const Bytes& payload);
Bytes accessUnitDelimiter(uint8_t primaryPicType);  // with a 4-byte start code, as encoders write it
Bytes sequenceParameterSet(uint32_t width, uint8_t profile = 100);
Bytes pictureParameterSet();
Bytes slice(bool idr, size_t bytes = 24);
// An SEI of user data unregistered: a 16-byte UUID, the 4-character marker, then the data; the unit
// ends with the payload when it has no trailing bits.
Bytes userDataSei(const std::string& marker, const Bytes& data, bool trailingBits = true);
// MDPM data: the tag count, then per tag its byte and 4 data bytes.
Bytes mdpmData(const std::vector<std::pair<uint8_t, std::array<uint8_t, 4>>>& tags);
Bytes recordingTimeSei(const Bcd7& time);  // tags 0x18 and 0x19
Bytes closedCaptionSei();

Bytes dependencyDelimiter();
Bytes subsetSequenceParameterSet();
Bytes sliceExtension(bool anchor, size_t bytes = 24);
// An MVC scalable nesting SEI around "OFMD" user data of `size` payload bytes.
Bytes offsetMetadataSei(uint8_t offsetSequences, size_t size = 30);

struct PmtEntry {
  uint8_t streamType;
  uint16_t pid;
  Bytes descriptors;
};
Bytes registrationDescriptor(uint8_t codingType, uint8_t attributes, uint8_t aspect = 0x3F);
Bytes ac3Descriptor(uint8_t sampleRateCode = 0, uint8_t channels = 2);
PmtEntry videoEntry(uint8_t videoFormat = 6, uint8_t frameRate = 4, uint8_t aspectRatio = 3);
PmtEntry dependentViewEntry(uint8_t videoFormat = 6, uint8_t frameRate = 4, uint8_t aspectRatio = 3);
PmtEntry ac3Entry(uint16_t pid = 0x1100);
// A whole program map section with its CRC.
Bytes pmtSection(const std::vector<PmtEntry>& entries, uint16_t pcrPid = 0x1001);

class SourcePacketWriter {
 public:
  static constexpr size_t kFirstPayload = 184 - 14;  // after the PES header with a PTS

  explicit SourcePacketWriter(uint32_t firstAts = 1000, uint32_t atsStep = 2256)
      : m_ats(firstAts), m_atsStep(atsStep) {}

  void pmt(const std::vector<PmtEntry>& entries);
  // One PES packet; its first transport packet carries `firstPayload` bytes of the elementary stream.
  void pes(uint16_t pid, uint64_t pts, const Bytes& elementary, size_t firstPayload = kFirstPayload);
  // A packet of the PID with an adaptation field only (a PCR carrier).
  void adaptationOnly(uint16_t pid);
  // One transport packet of up to 184 payload bytes, the rest stuffing.
  void packet(uint16_t pid, bool pusi, const Bytes& payload);

  const Bytes& bytes() const { return m_bytes; }
  uint32_t packets() const { return static_cast<uint32_t>(m_bytes.size() / 192); }
  void setAtsStep(uint32_t step) { m_atsStep = step; }

 private:
  Bytes m_bytes;
  uint32_t m_ats;
  uint32_t m_atsStep;
  std::map<uint16_t, uint8_t> m_continuity;
};

// A synthetic clip: a program map, then one PES per picture on the base view (and the dependent
// view for 3D), I pictures every `gop` pictures with SPS and PPS.
struct ClipSpec {
  uint32_t width = 1920;
  size_t pictures = 30;
  size_t gop = 15;
  uint64_t firstPts = 90000;
  uint64_t frameTicks = 3003;
  uint8_t videoFormat = 4;
  uint8_t frameRate = 4;
  std::vector<PmtEntry> pmt;  // empty: the video entry of the format and rate, and one AC-3 stream
  Bcd7 recordingTime{};        // all zero: no MDPM
  bool threeDimensional = false;
  uint8_t dependentVideoFormat = 6;
  uint8_t dependentAspectRatio = 3;
  size_t dependentPictures = 0;  // 0: one for every base-view picture
  uint64_t dependentDelay = 0;   // added to the dependent view's times
  bool svcSliceExtension = false;
  uint8_t offsetSequences = 0;
  size_t offsetMetadataSize = 30;
  uint32_t atsStep = 2256;
};
Bytes syntheticClip(const ClipSpec& spec);

// Stamps the packets anew from a first arrival time on, in steps.
void restamp(Bytes& stream, uint32_t firstAts, uint32_t step);

// A source packet of the PID carrying only an adaptation field, inserted before packet `index`.
void insertAdaptationOnly(Bytes& stream, size_t index, uint16_t pid);

// The PTS of picture i of a clip.
inline uint64_t pictureTime(const ClipSpec& spec, size_t i) { return spec.firstPts + i * spec.frameTicks; }

}  // namespace avchdtest
