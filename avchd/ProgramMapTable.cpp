/*
 * Reads a program map table out of a 192-byte source packet and adds its streams to the clip
 * information. parsePmtSection finds the section and checks its bounds, parsePmtStreams goes
 * through the entries, walkDescriptors picks a handler by stream type to fill the attributes, and
 * addStream files the result. A failure at one entry rejects the table, but streams added before
 * it stay in info.
 */
#include "avchd/ProgramMapTable.h"

#include <algorithm>

#include "avchd/FormatLimits.h"

namespace avchd {

namespace {

// Failure rejects the whole table, Skip goes on to the next descriptor, and Found ends the walk of
// the entry.
enum class Descriptor { Failure, Skip, Found };

struct Attributes {
  uint8_t videoFormat = 0;
  uint8_t frameRate = 0;
  uint8_t aspectRatio = 0;
  uint8_t audioPresentationType = 0;
  uint8_t samplingFrequency = 0;
};

constexpr uint8_t kTagRegistration = 0x05;
constexpr uint8_t kTagAvcVideo = 0x28;
constexpr uint8_t kTagAc3 = 0x81;

// Each handler sees the descriptor from its tag and the bytes left in the whole loop.
Descriptor parseVideoDescriptor(const uint8_t* d, size_t left, Attributes& found) {
  if (d[0] == kTagAvcVideo) {
    // AVC_still_present is the top bit of the descriptor's byte 5.
    if (left < 6 || d[1] < 4) return Descriptor::Failure;
    return (d[5] & 0x80) ? Descriptor::Failure : Descriptor::Skip;
  }
  if (d[0] != kTagRegistration) return Descriptor::Skip;
  // Tag, length and eight payload bytes make up the 10 bytes needed; the attributes are in the
  // last two, so 0x41 in byte 8 gives video format 4 and frame rate 1.
  if (left < 10 || d[1] < 8) return Descriptor::Failure;
  found.videoFormat = d[8] >> 4;
  found.frameRate = d[8] & 0x0F;
  found.aspectRatio = d[9] >> 4;
  if (!isVideoFormat(found.videoFormat) || !isFrameRate(found.frameRate) || !isAspectRatio(found.aspectRatio))
    return Descriptor::Failure;
  return Descriptor::Found;
}

Descriptor parseLpcmDescriptor(const uint8_t* d, size_t left, Attributes& found) {
  if (d[0] != kTagRegistration) return Descriptor::Skip;
  if (left < 10 || d[1] < 8) return Descriptor::Failure;
  found.audioPresentationType = d[8] >> 4;
  found.samplingFrequency = d[8] & 0x0F;
  if (!isAudioPresentationType(found.audioPresentationType) || !isSamplingFrequency(found.samplingFrequency))
    return Descriptor::Failure;
  return Descriptor::Found;
}

Descriptor parseAc3Descriptor(const uint8_t* d, size_t left, Attributes& found) {
  if (d[0] != kTagAc3) return Descriptor::Skip;
  if (left < 5 || d[1] < 3) return Descriptor::Failure;
  // The channel code sits in bits 1 to 4: 0x04 gives code 2, two channels, hence presentation type
  // 3, and 0x0E gives code 7, hence type 6. Codes 14 and 15 are refused.
  const unsigned channels = (d[4] >> 1) & 0x0F;
  if (channels > 13) return Descriptor::Failure;
  if (channels == 0 || channels == 2 || channels == 9)
    found.audioPresentationType = 3;
  else if (channels == 1 || channels == 8)
    found.audioPresentationType = 1;
  else
    found.audioPresentationType = 6;
  const unsigned sampleRateCode = d[2] >> 5;
  // These codes are reserved or stand for rates without 48 kHz; the remaining ones include 48 kHz,
  // the one value stored below.
  if (sampleRateCode == 1 || sampleRateCode == 2 || sampleRateCode == 3 || sampleRateCode == 6)
    return Descriptor::Failure;
  found.samplingFrequency = 1;  // 48 kHz
  return Descriptor::Found;
}

using DescriptorHandler = Descriptor (*)(const uint8_t*, size_t, Attributes&);

DescriptorHandler handlerFor(uint8_t streamType) {
  switch (streamType) {
    case kCodingH264:
    case kCodingMvc: return parseVideoDescriptor;
    case kCodingLpcm: return parseLpcmDescriptor;
    case kCodingAc3: return parseAc3Descriptor;
    default: return nullptr;
  }
}

// The stream types each recognised PID may carry.
bool pidCarries(uint16_t pid, uint8_t streamType) {
  if (pid == kPidBaseView) return streamType == kCodingH264;
  if (pid == kPidDependentView) return streamType == kCodingMvc;
  if (pid >= 0x1100 && pid <= 0x1103) return isAudioCodingType(streamType);
  if (pid == 0x1200 || pid == 0x1201) return streamType == kCodingPresentationGraphics;
  if (pid == 0x1400 || pid == 0x1401) return streamType == kCodingInteractiveGraphics;
  return false;
}

bool isRecognisedPid(uint16_t pid) {
  return pid == kPidBaseView || pid == kPidDependentView || (pid >= 0x1100 && pid <= 0x1103) || pid == 0x1200 ||
         pid == 0x1201 || pid == 0x1400 || pid == 0x1401;
}

bool isRecognisedType(uint8_t type) { return isKnownCodingType(type) || type == kCodingMvc; }

bool listed(const ST_CLIP_INFORMATION_FILE& info, uint16_t pid) {
  // The dependent view is kept in the extension and not in streams, so it is looked up there.
  if (pid == kPidDependentView) return !info.extension.mvcStreams.empty();
  return std::any_of(info.streams.begin(), info.streams.end(),
                     [pid](const ST_STREAM_CODING_INFO& stream) { return stream.pid.value == pid; });
}

// Walks the descriptors of one entry; false on a failure, found tells whether attributes were given.
bool walkDescriptors(uint8_t streamType, const uint8_t* loop, size_t position, size_t end, size_t loopLength,
                     Attributes& attributes, bool& found) {
  // Graphics streams have no handler and no attributes to give, so they count as found from the
  // start. Another type without a handler stays not found, which fails the table if its PID and
  // type are recognised.
  found = isGraphicsCodingType(streamType);
  const DescriptorHandler handler = handlerFor(streamType);
  if (!handler) return true;
  while (position < end) {
    const size_t left = loopLength - position;
    // The tag and the length byte must both be present before the handler and the step below read
    // them.
    if (left <= 1) return false;
    const Descriptor result = handler(loop + position, left, attributes);
    if (result == Descriptor::Failure) return false;
    if (result == Descriptor::Found) {
      found = true;
      return true;
    }
    position += loop[position + 1] + 2u;
  }
  return true;
}

bool addStream(uint16_t pid, uint8_t streamType, const Attributes& attributes, ST_CLIP_INFORMATION_FILE& info) {
  // A PID listed twice, or carrying a type of another class, would make a stream table no player reads.
  if (!pidCarries(pid, streamType) || listed(info, pid)) return false;
  if (streamType == kCodingMvc) {
    ST_MVC_STREAM_CODING_INFO view;
    view.videoFormat = attributes.videoFormat;
    view.frameRate = attributes.frameRate;
    view.aspectRatio = attributes.aspectRatio;
    info.extension.mvcStreams.push_back(view);
    if (info.extension.mvcEpMaps.empty()) info.extension.mvcEpMaps.push_back({{kPidDependentView}, {}, {}});
    return true;
  }
  ST_STREAM_CODING_INFO stream;
  stream.pid.value = pid;
  stream.streamCodingType = streamType;
  stream.videoFormat = attributes.videoFormat;
  stream.frameRate = attributes.frameRate;
  stream.aspectRatio = attributes.aspectRatio;
  stream.audioPresentationType = attributes.audioPresentationType;
  stream.samplingFrequency = attributes.samplingFrequency;
  info.streams.push_back(stream);
  return true;
}

}  // namespace

// With control 3 and a length byte of 7 the field takes 8 bytes. Without an adaptation field the
// result is 0, and byte 8 is then the pointer field.
size_t adaptationLength(const uint8_t* packet) {
  const unsigned control = (packet[7] & 0x30) >> 4;
  return (control == 2 || control == 3) ? packet[8] + 1u : 0u;
}

bool parsePmtSection(const uint8_t* packet, size_t available, ST_CLIP_INFORMATION_FILE& info) {
  if (available <= 8) return false;
  const size_t adaptation = adaptationLength(packet);
  // 21 is the 9 bytes before the section plus its 12 fixed bytes through the program info length,
  // which are read next.
  if (adaptation > 184 || available < adaptation + 21) return false;
  const uint8_t* section = packet + 9 + adaptation;  // the pointer field is taken as 0
  const size_t sectionLength = (section[1] & 0x0F) << 8 | section[2];
  const size_t programInfoLength = (section[10] & 0x0F) << 8 | section[11];
  // Of the section length, 9 bytes are the rest of the fixed part and 4 the CRC, so a length of 62
  // with 12 bytes of program info leaves 37 for the stream loop.
  if (sectionLength < programInfoLength + 13) return false;
  // The section length counts from after its own bytes, so the end lies 9 + 3 bytes further on: a
  // length of 62 without an adaptation field ends at 74.
  const size_t sectionEnd = sectionLength + adaptation + 12;
  if (sectionEnd > available || sectionEnd > 192) return false;
  return parsePmtStreams(section + 12 + programInfoLength, sectionLength - programInfoLength - 13, info);
}

bool parsePmtStreams(const uint8_t* loop, size_t length, ST_CLIP_INFORMATION_FILE& info) {
  size_t position = 0;
  // end is capped at length, so position cannot pass it and the subtraction cannot wrap. Fewer
  // than five bytes left over are ignored.
  while (length - position >= 5) {
    const uint8_t streamType = loop[position];
    // The top three bits are not part of the PID: bytes F0 11 give 0x1011.
    const auto pid = static_cast<uint16_t>((loop[position + 1] & 0x1F) << 8 | loop[position + 2]);
    const size_t infoLength = (loop[position + 3] & 0x0F) << 8 | loop[position + 4];
    const size_t descriptors = position + 5;
    const size_t end = std::min(descriptors + infoLength, length);
    Attributes attributes;
    bool found = false;
    // The descriptors are walked before the PID is looked at, so a malformed one fails the table
    // even in an entry that would otherwise be skipped.
    if (!walkDescriptors(streamType, loop, descriptors, end, length, attributes, found)) return false;
    if (isRecognisedPid(pid) && isRecognisedType(streamType)) {
      if (!found || !addStream(pid, streamType, attributes, info)) return false;
    }
    position = end;
  }
  return true;
}

}  // namespace avchd
