/*
 * Serialises a clip record into a head of start addresses followed by its sections. The addresses
 * precede the data they point to, so write first builds each section as its own byte vector, adds
 * up the padded sizes, and then appends the sections in the same order. Lengths inside a section
 * come from paired beginLength and endLength calls, which must nest. The dependent view of a 3D
 * clip goes into the extension data and reuses the writers for video attributes, program sequence
 * and CPI.
 */
#include "avchd/StClipInformationFile.h"

#include "avchd/DatabaseSections.h"
#include "avchd/FormatLimits.h"

using namespace avchd;

namespace {

// Made up of the 8 bytes of the file head, five 4-byte addresses and 12 reserved bytes. It must
// change along with anything write puts before the clip info.
constexpr uint32_t kClipInfoStart = 40;

// video_format, frame_rate, aspect_ratio, cc_flag and the reserved bits of a video StreamCodingInfo.
void writeVideoAttributes(DatabaseOutput& out, const BslbfBits& videoFormat, const BslbfBits& frameRate,
                          const BslbfBits& aspectRatio, const BslbfBits& ccFlag) {
  out.write(videoFormat);
  out.write(frameRate);
  out.write(aspectRatio);
  // These 2 bits and the first 17 of the last skip bring the attributes to 32 bits: 4 + 4 + 4 + 2
  // + 1 + 17.
  out.skipBits(2);
  out.write(ccFlag);
  out.skipBits(17 + 128);  // reserved, ISRC and reserved
}

void writeStreamCodingInfo(DatabaseOutput& out, const ST_STREAM_CODING_INFO& stream) {
  // Each branch fills the same 21 bytes after the length, so entries stay equal in size: video
  // takes 8 + 32 + 128 bits, audio 8 + 8 + 24 + 128, graphics 8 + 24 + 136. A change to a field's
  // width must be made up in the skipped bits of its branch.
  out.beginLength(8);
  const uint8_t type = stream.streamCodingType.getByte();
  out.write(stream.streamCodingType);
  if (type == kCodingH264) {
    FORMAT_CHECK(isVideoFormat(stream.videoFormat.getByte()), 516);
    FORMAT_CHECK(isFrameRate(stream.frameRate.getByte()), 525);
    FORMAT_CHECK(isAspectRatio(stream.aspectRatio.getByte()), 530);
    writeVideoAttributes(out, stream.videoFormat, stream.frameRate, stream.aspectRatio, stream.ccFlag);
  } else if (isAudioCodingType(type)) {
    FORMAT_CHECK(isAudioPresentationType(stream.audioPresentationType.getByte()), 547);
    FORMAT_CHECK(isSamplingFrequency(stream.samplingFrequency.getByte()), 553);
    out.write(stream.audioPresentationType);
    out.write(stream.samplingFrequency);
    writeChars(out, "und");
    out.skipBits(128);
  } else {
    FORMAT_CHECK(isGraphicsCodingType(type), 573);
    writeChars(out, "und");
    out.skipBits(136);
  }
  out.endLength();
}

// The fields of a program sequence up to its streams, for the clip's and the dependent view's.
void writeProgramSequenceHead(DatabaseOutput& out, uint8_t streamCount) {
  // The caller writes the stream entries right after this head, and their number must equal
  // streamCount.
  out.skipBits(8);
  out.writeUInt(8, uint8_t{1});  // number_of_program_sequences
  writeUInt32(out, 0);           // SPN_program_sequence_start
  writeUInt16(out, kPidProgramMap);
  out.writeUInt(8, streamCount);
  out.skipBits(8);
}

void writeClipInfo(DatabaseOutput& out, const ST_CLIP_INFORMATION_FILE& record) {
  out.beginLength(32);
  out.skipBits(16);
  out.writeUInt(8, uint8_t{1});  // clip_stream_type
  out.write(record.applicationType);
  out.skipBits(32);  // reserved, is_ATC_delta 0
  out.write(record.tsRecordingRate);
  out.write(record.numberOfSourcePackets);
  out.skipBits(1024);
  // This inner block must be closed before the outer one, whose length includes it. It holds 1 + 4
  // + 9 + 16 = 30 bytes.
  out.beginLength(16);  // TS_type_info_block
  out.writeUInt(8, uint8_t{0x80});
  out.writeChars(record.formatIdentifier);
  out.skipBits(72 + 128);  // network_information, stream_format_name
  out.endLength();
  out.endLength();
}

void writeSequenceInfo(DatabaseOutput& out, const ST_CLIP_INFORMATION_FILE& record) {
  out.beginLength(32);
  out.skipBits(8);
  // The clip is described as one arrival-time sequence holding one STC sequence, both from packet
  // 0, which is why a single pair of presentation times is enough.
  out.writeUInt(8, uint8_t{1});  // number_of_ATC_sequences
  writeUInt32(out, 0);           // SPN_ATC_start
  out.writeUInt(8, uint8_t{1});  // number_of_STC_sequences
  out.writeUInt(8, uint8_t{0});  // offset_STC_id
  writeUInt16(out, kPidPcr);
  writeUInt32(out, 0);  // SPN_STC_start
  out.write(record.presentationStartTime);
  out.write(record.presentationEndTime);
  out.endLength();
}

void writeProgramInfo(DatabaseOutput& out, const ST_CLIP_INFORMATION_FILE& record) {
  // Checked before the size is narrowed to the 8-bit stream count.
  FORMAT_CHECK(!record.streams.empty() && record.streams.size() <= kMaxStreams, 605);
  out.beginLength(32);
  writeProgramSequenceHead(out, static_cast<uint8_t>(record.streams.size()));
  for (const ST_STREAM_CODING_INFO& stream : record.streams) {
    out.write(stream.pid);
    writeStreamCodingInfo(out, stream);
  }
  out.endLength();
}

std::vector<uint8_t> epMapForOneStream(const std::vector<ST_EP_COARSE>& coarse, const std::vector<ST_EP_FINE>& fine) {
  // Neither table may be empty, so a clip needs at least one entry point to be written. The same
  // holds for the dependent view's map.
  FORMAT_CHECK(!coarse.empty() && coarse.size() <= kMaxCoarseEntries, 288);
  FORMAT_CHECK(!fine.empty() && fine.size() <= kMaxFineEntries, 293);
  return sectionBytes([&](DatabaseOutput& out) {
    // The address counts from the table's start and includes its own 4 bytes. A coarse entry is 18
    // + 14 + 32 bits, or 8 bytes, so three of them put the fine table at 28.
    writeUInt32(out, 4 + 8 * static_cast<uint32_t>(coarse.size()));  // EP_fine_table_start_address
    for (const ST_EP_COARSE& entry : coarse) {
      out.write(entry.refToEpFineId);
      out.write(entry.ptsEpCoarse);
      out.write(entry.spnEpCoarse);
    }
    for (const ST_EP_FINE& entry : fine) {
      // An offset of 0 is refused. With the skipped bit, the entry's 3, 11 and 17 bits fill
      // exactly 4 bytes.
      FORMAT_CHECK(entry.iEndPositionOffset.getByte() != 0, 253);
      out.skipBits(1);  // is_angle_change_point
      out.write(entry.iEndPositionOffset);
      out.write(entry.ptsEpFine);
      out.write(entry.spnEpFine);
    }
  });
}

// The CPI section of one EP map, the clip's own or the dependent view's.
void writeCpi(DatabaseOutput& out, uint16_t pid, const std::vector<ST_EP_COARSE>& coarse,
              const std::vector<ST_EP_FINE>& fine) {
  const std::vector<uint8_t> table = epMapForOneStream(coarse, fine);
  FORMAT_CHECK(!coarse.empty() && coarse.size() <= kMaxCoarseEntries, 325);
  FORMAT_CHECK(!fine.empty() && fine.size() <= kMaxFineEntries, 330);
  // The bytes from the EP map's first reserved byte to the end of this address: 1 + 1 + 2, then 10
  // + 4 + 16 + 18 bits making 6, then 4. The table is appended right there, so a field added
  // before it moves this value.
  constexpr uint32_t kTableStart = 14;  // from the EP_map's start
  out.beginLength(32);
  out.skipBits(12);
  out.write(Bslbf<4>(1));  // CPI_type
  out.skipBits(8);
  out.writeUInt(8, uint8_t{1});  // number_of_stream_PID_entries
  writeUInt16(out, pid);
  out.skipBits(10);
  out.write(Bslbf<4>(1));  // EP_stream_type
  out.writeUInt(16, static_cast<uint32_t>(coarse.size()));
  out.writeUInt(18, static_cast<uint32_t>(fine.size()));
  writeUInt32(out, kTableStart);
  out.append(table);
  out.endLength();
}

std::vector<uint8_t> clipExtensionBlockB(const ST_CLIP_EXTENSION_DATA& extension) {
  FORMAT_CHECK(isResolutionCode(extension.resolutionCode.value), 204);
  return sectionBytes([&](DatabaseOutput& out) {
    out.beginLength(32);
    out.skipBits(8);
    out.writeUInt(8, uint8_t{1});
    out.writeUInt(8, uint8_t{1});
    out.skipBits(8);
    writeUInt16(out, kPidBaseView);
    out.beginLength(8);
    out.writeUInt(8, kCodingH264);
    out.write(extension.resolutionCode);
    out.write(extension.profileIdc);
    out.write(extension.constraintSet0Flag);
    out.write(extension.constraintSet1Flag);
    out.write(extension.constraintSet2Flag);
    out.write(extension.constraintSet3Flag);
    // The four flags fill the upper half of a byte; these bits complete it so that the level
    // starts on a byte boundary.
    out.skipBits(4);
    out.write(extension.levelIdc);
    out.skipBits(48);
    out.endLength();
    out.endLength();
  });
}

std::vector<uint8_t> clipExtensionBlockC(const ST_MVC_STREAM_CODING_INFO& view) {
  FORMAT_CHECK(isDependentVideoFormat(view.videoFormat.getByte()), 135);
  FORMAT_CHECK(isDependentFrameRate(view.frameRate.getByte()), 144);
  FORMAT_CHECK(isDependentAspectRatio(view.aspectRatio.getByte()), 148);
  return sectionBytes([&](DatabaseOutput& out) {
    out.beginLength(32);
    writeProgramSequenceHead(out, 1);
    writeUInt16(out, kPidDependentView);
    out.beginLength(8);
    out.writeUInt(8, kCodingMvc);
    // The dependent view's record has no cc_flag, so a default-made bit fills its place and keeps
    // the layout of the base view's attributes.
    writeVideoAttributes(out, view.videoFormat, view.frameRate, view.aspectRatio, Bslbf<1>());
    out.endLength();
    // Padded before the outer length is closed, so the padding counts towards the block's length.
    padToWord(out);
    out.endLength();
  });
}

std::vector<uint8_t> clipExtensionBlockD(const ST_EP_MAP_STREAM& map) {
  return sectionBytes([&](DatabaseOutput& out) {
    writeCpi(out, map.pid.value, map.coarse, map.fine);
    // Here the padding falls after the length that writeCpi has already closed, and so is not
    // counted in it.
    padToWord(out);
  });
}

std::vector<uint8_t> clipExtensionBlock(const ST_CLIP_EXTENSION_DATA& extension) {
  const std::vector<uint8_t> blockA = sectionBytes([](DatabaseOutput& out) {
    out.beginLength(32);
    writeUInt16(out, 0x0108);
    writeUInt16(out, 0xA000);
    out.endLength();
  });
  const std::vector<uint8_t> blockB = clipExtensionBlockB(extension);
  // Blocks C and D are each decided by their own vector, and only the first element is used. A
  // dependent view therefore needs both its stream and its map filled in; for a 2D clip both
  // blocks are empty.
  const std::vector<uint8_t> blockC =
      extension.mvcStreams.empty() ? std::vector<uint8_t>{} : clipExtensionBlockC(extension.mvcStreams.front());
  const std::vector<uint8_t> blockD =
      extension.mvcEpMaps.empty() ? std::vector<uint8_t>{} : clipExtensionBlockD(extension.mvcEpMaps.front());
  return extensionBlock("CLEX", blockA, blockB, blockC, blockD);
}

// Rounds up to an even size, 37 to 38. It must agree with appendPadded, or the addresses written
// in the head stop matching the sections.
uint32_t paddedSize(const std::vector<uint8_t>& section) { return byteSize(section) + byteSize(section) % 2; }

void appendPadded(DatabaseOutput& out, const std::vector<uint8_t>& section) {
  out.append(section);
  if (section.size() % 2) out.skipBits(8);
}

}  // namespace

void ST_CLIP_INFORMATION_FILE::write(DatabaseOutput& out, const ST_CLIP_INFORMATION_FILE& record) {
  writeFileHead(out, "HDMV");
  const std::vector<uint8_t> clipInfo = sectionBytes([&](DatabaseOutput& o) { writeClipInfo(o, record); });
  const std::vector<uint8_t> sequenceInfo = sectionBytes([&](DatabaseOutput& o) { writeSequenceInfo(o, record); });
  const std::vector<uint8_t> programInfo = sectionBytes([&](DatabaseOutput& o) { writeProgramInfo(o, record); });
  const uint16_t epMapPid = record.epMapPid.value ? record.epMapPid.value : kPidBaseView;
  const std::vector<uint8_t> cpi =
      sectionBytes([&](DatabaseOutput& o) { writeCpi(o, epMapPid, record.epCoarse, record.epFine); });
  const std::vector<uint8_t> extensionData =
      extensionDataSection(record.extensionId2.value, clipExtensionBlock(record.extension));

  // The clip info takes 4 + 176 = 180 bytes and the sequence info 4 + 22 = 26, which puts the
  // sequence info at 220 and the program info at 246. The later starts vary with the number of
  // streams and entry points.
  const uint32_t sequenceStart = kClipInfoStart + paddedSize(clipInfo);
  const uint32_t programStart = sequenceStart + paddedSize(sequenceInfo);
  const uint32_t cpiStart = programStart + paddedSize(programInfo);
  const uint32_t clipMarkStart = cpiStart + paddedSize(cpi);
  writeUInt32(out, sequenceStart);
  writeUInt32(out, programStart);
  writeUInt32(out, cpiStart);
  writeUInt32(out, clipMarkStart);
  writeUInt32(out, clipMarkStart + 4);  // ExtensionData follows the empty ClipMark
  out.skipBits(96);
  // The order must be that of the address sums above.
  appendPadded(out, clipInfo);
  appendPadded(out, sequenceInfo);
  appendPadded(out, programInfo);
  appendPadded(out, cpi);
  writeUInt32(out, 0);  // ClipMark
  // Nothing follows the extension data, so it is appended without padding.
  out.append(extensionData);
}

bool ST_CLIP_INFORMATION_FILE::isProgressive1080(const ST_CLIP_INFORMATION_FILE& record) {
  for (const ST_STREAM_CODING_INFO& stream : record.streams) {
    if (stream.streamCodingType.getByte() != kCodingH264) continue;
    const uint8_t rate = stream.frameRate.getByte();
    // The first H.264 stream settles the answer, whatever streams come after it; a record without
    // one gives false.
    return stream.videoFormat.getByte() == 6 && (rate == 6 || rate == 7);
  }
  return false;
}
