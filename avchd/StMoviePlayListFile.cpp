/*
 * Serialises one playlist record into the bytes of its file. Each section is built in its own byte
 * vector first, because the head of the file holds section addresses that depend on the sizes. The
 * helpers nest as the format does: playlist, play item, stream table, stream entry and attributes,
 * each opened by beginLength and closed by endLength. FORMAT_CHECK tests the values while the
 * sections are built, before any section is appended to the output.
 */
#include "avchd/StMoviePlayListFile.h"

#include <cstdio>

#include "avchd/DatabaseSections.h"
#include "avchd/FormatLimits.h"

using namespace avchd;

namespace {

// The application info has no address in the head, so it must start at this fixed offset. The
// three 4-byte addresses and 20 reserved bytes in write take 32 bytes, which leaves 8 for
// writeFileHead. A change to the head must change this number too.
constexpr uint32_t kAppInfoStart = 40;

void writeTimeBlockHead(DatabaseOutput& out) {
  writeUInt16(out, 0x0108);
  writeUInt16(out, 0xA000);
}

// stream_entry: a stream of the main clip by its PID.
void writeStreamEntry(DatabaseOutput& out, const U16& pid) {
  out.beginLength(8);
  out.writeUInt(8, uint8_t{1});  // stream_type
  out.write(pid);
  out.skipBits(48);
  out.endLength();
}

// The coding type picks the layout, and each layout fills the same 5 bytes: the type byte, then
// two 4-bit fields and 3 zero bytes for H.264, the two fields and a language for audio, or a
// language and a zero byte for graphics. A type outside these groups fails the last check. "und"
// is the ISO 639-2 code for an undetermined language.
void writeStreamAttributes(DatabaseOutput& out, const ST_STN_STREAM_ATTRIBUTES& attributes) {
  out.beginLength(8);
  const uint8_t type = attributes.streamCodingType.getByte();
  out.write(attributes.streamCodingType);
  if (type == kCodingH264) {
    FORMAT_CHECK(isVideoFormat(attributes.videoFormat.getByte()), 513);
    FORMAT_CHECK(isFrameRate(attributes.frameRate.getByte()), 522);
    out.write(attributes.videoFormat);
    out.write(attributes.frameRate);
    out.skipBits(24);
  } else if (isAudioCodingType(type)) {
    FORMAT_CHECK(isAudioPresentationType(attributes.audioPresentationType.getByte()), 535);
    FORMAT_CHECK(isSamplingFrequency(attributes.samplingFrequency.getByte()), 541);
    out.write(attributes.audioPresentationType);
    out.write(attributes.samplingFrequency);
    writeChars(out, "und");
  } else {
    FORMAT_CHECK(isGraphicsCodingType(type), 560);
    writeChars(out, "und");
    out.skipBits(8);
  }
  out.endLength();
}

void writeStnTable(DatabaseOutput& out, const ST_STN_TABLE& stn) {
  const size_t entries = stn.videoEntries.size() + stn.audioEntries.size() + stn.pgEntries.size() + stn.igEntries.size();
  FORMAT_CHECK(entries > 0, 593);
  FORMAT_CHECK(stn.videoEntries.size() <= 1 && stn.audioEntries.size() <= 4 && stn.pgEntries.size() <= 2 &&
                   stn.igEntries.size() <= 2,
               601);
  out.beginLength(16);
  out.skipBits(16);
  // The counts must come out in the same list order as the entries below, since a reader assigns
  // entries to lists by counting them.
  for (const auto* list : {&stn.videoEntries, &stn.audioEntries, &stn.pgEntries, &stn.igEntries})
    out.writeUInt(8, static_cast<uint8_t>(list->size()));
  out.skipBits(64);
  for (const auto* list : {&stn.videoEntries, &stn.audioEntries, &stn.pgEntries, &stn.igEntries}) {
    for (const ST_STN_STREAM_ENTRY& entry : *list) {
      writeStreamEntry(out, entry.pid);
      writeStreamAttributes(out, entry.attributes);
    }
  }
  out.endLength();
}

void writePlayItem(DatabaseOutput& out, const ST_PLAY_ITEM& item) {
  char name[8];
  // Five digits and the terminator fit, as a uint16_t ends at 65535; clip 7 becomes "00007".
  std::snprintf(name, sizeof name, "%05u", static_cast<unsigned>(item.clipNumber));
  out.beginLength(16);
  writeChars(out, name);
  writeChars(out, "M2TS");
  // These 12 bits and the 4-bit field after them make two whole bytes, so the rest of the item
  // stays byte-aligned.
  out.skipBits(12);        // reserved, is_multi_angle
  out.write(Bslbf<4>(1));  // connection_condition
  out.writeUInt(8, uint8_t{0});  // ref_to_STC_id
  out.write(item.inTime);
  out.write(item.outTime);
  out.skipBits(64 + 8);  // UO_mask_table, random access flag and reserved
  out.writeUInt(8, uint8_t{0});  // still_mode
  out.skipBits(16);
  writeStnTable(out, item.stn);
  out.endLength();
}

void writeAppInfoPlayList(DatabaseOutput& out) {
  out.beginLength(32);
  out.skipBits(8);
  out.writeUInt(8, uint8_t{1});  // PlayList_playback_type
  out.skipBits(16 + 64 + 16);    // UO_mask_table, random access flag and the bits after it
  out.endLength();
}

void writePlayList(DatabaseOutput& out, const ST_MOVIE_PLAY_LIST_FILE& record) {
  // The upper bound also keeps the count within its 16-bit field.
  FORMAT_CHECK(!record.playItems.empty() && record.playItems.size() <= kMaxPlayItems, 673);
  out.beginLength(32);
  out.skipBits(16);
  writeUInt16(out, static_cast<uint16_t>(record.playItems.size()));
  writeUInt16(out, 0);  // number_of_SubPaths
  for (const ST_PLAY_ITEM& item : record.playItems) writePlayItem(out, item);
  out.endLength();
}

void writePlayListMarks(DatabaseOutput& out, const ST_MOVIE_PLAY_LIST_FILE& record) {
  FORMAT_CHECK(record.marks.size() <= kMaxPlayItems, 480);
  out.beginLength(32);
  writeUInt16(out, static_cast<uint16_t>(record.marks.size()));
  for (const ST_PLAY_LIST_MARK& mark : record.marks) {
    // The bound is the format's limit, not the number of items in this record.
    FORMAT_CHECK(mark.playItemId.value < kMaxPlayItems, 458);
    out.skipBits(8);
    out.writeUInt(8, uint8_t{1});  // mark_type: entry mark
    out.write(mark.playItemId);
    out.write(mark.markTimeStamp);
    writeUInt16(out, 0xFFFF);  // entry_ES_PID
    writeUInt32(out, 0);       // duration
  }
  out.endLength();
}

std::vector<uint8_t> playListBlockA(const ST_TIME_INFO& time) {
  return sectionBytes([&](DatabaseOutput& out) {
    out.beginLength(32);
    writeTimeBlockHead(out);
    out.skipBits(32);
    writeTimeBlockTail(out, time);
    out.endLength();
  });
}

// Holds a count and then 66 bytes for each time, without the long zero run that ends block A.
std::vector<uint8_t> playListBlockB(const std::vector<ST_TIME_INFO>& itemTimes) {
  FORMAT_CHECK(!itemTimes.empty() && itemTimes.size() <= kMaxPlayItems, 309);
  return sectionBytes([&](DatabaseOutput& out) {
    out.beginLength(32);
    writeUInt16(out, static_cast<uint16_t>(itemTimes.size()));
    for (const ST_TIME_INFO& time : itemTimes) {
      writeTimeBlockHead(out);
      out.skipBits(32);
      writeUInt16(out, 0xFFFF);
      writeTimeInfo(out, time);
      out.writeUInt(8, uint8_t{0x91});
      out.writeUInt(8, uint8_t{0x00});
      out.skipBits(8 * (24 + 16));
      writeUInt32(out, 0xFFFFFFFF);
      out.skipBits(16);
    }
    out.endLength();
  });
}

// Only the first time is written, 8 bytes and then 20 zero bytes. An empty list gives no bytes at
// all, not even a length field.
std::vector<uint8_t> playListBlockC(const std::vector<ST_TIME_INFO>& extraTimes) {
  if (extraTimes.empty()) return {};
  return sectionBytes([&](DatabaseOutput& out) {
    out.beginLength(32);
    writeTimeInfo(out, extraTimes.front());
    out.skipBits(8 * 20);
    out.endLength();
  });
}

// An item takes 18 bytes: 10 for the stream entry and 6 for the attributes, each with its length
// byte, and 2 for the offset sequence count, whose 6 bits need the 10 zero bits before them to end
// on a byte boundary. The padding comes before endLength, so the table's length includes it.
void writeDependentViewTable(DatabaseOutput& out, const ST_PLAY_LIST_EXT_GROUP& group) {
  out.beginLength(16);
  out.skipBits(16);  // Fixed_offset_during_PopUp_flag, reserved
  for (const ST_PLAY_LIST_EXT_ITEM& item : group.items) {
    FORMAT_CHECK(isDependentVideoFormat(item.videoFormat.getByte()), 159);
    FORMAT_CHECK(isDependentFrameRate(item.frameRate.getByte()), 168);
    writeStreamEntry(out, item.pid);
    out.beginLength(8);
    out.writeUInt(8, kCodingMvc);
    out.write(item.videoFormat);
    out.write(item.frameRate);
    out.skipBits(24);
    out.endLength();
    out.skipBits(10);
    out.write(item.offsetSequenceCount);
  }
  for (const U8& reference : group.pgOffsetRefs) {
    out.write(reference);
    out.skipBits(8);
  }
  padToWord(out);
  out.endLength();
}

// The tables follow one another with no count or outer length before them.
std::vector<uint8_t> playListBlockD(const std::vector<std::vector<ST_PLAY_LIST_EXT_GROUP>>& groups) {
  if (groups.empty()) return {};
  return sectionBytes([&](DatabaseOutput& out) {
    for (const ST_PLAY_LIST_EXT_GROUP& group : groups.front()) writeDependentViewTable(out, group);
  });
}

// The check in block B means that a playlist needs at least one item time to be written. Blocks C
// and D may be empty but are still passed, so that each block keeps its position.
std::vector<uint8_t> playListExtensionBlock(const ST_PLAY_LIST_EXTENSION_DATA& extension) {
  const std::vector<uint8_t> blockA = playListBlockA(extension.timeInfo);
  const std::vector<uint8_t> blockB = playListBlockB(extension.itemTimes);
  const std::vector<uint8_t> blockC = playListBlockC(extension.extraTimes);
  const std::vector<uint8_t> blockD = playListBlockD(extension.groups);
  return extensionBlock("PLEX", blockA, blockB, blockC, blockD);
}

}  // namespace

// Copies the video and audio fields whatever the stream is; writeStreamAttributes later uses only
// those that the coding type calls for.
ST_STN_STREAM_ENTRY ST_STN_STREAM_ENTRY::of(const ST_STREAM_CODING_INFO& stream) {
  ST_STN_STREAM_ENTRY entry;
  entry.pid = stream.pid;
  entry.attributes.streamCodingType = stream.streamCodingType;
  entry.attributes.videoFormat = stream.videoFormat;
  entry.attributes.frameRate = stream.frameRate;
  entry.attributes.audioPresentationType = stream.audioPresentationType;
  entry.attributes.samplingFrequency = stream.samplingFrequency;
  return entry;
}

void ST_MOVIE_PLAY_LIST_FILE::write(DatabaseOutput& out, const ST_MOVIE_PLAY_LIST_FILE& record) {
  writeFileHead(out, "MPLS");
  const std::vector<uint8_t> appInfo = sectionBytes(writeAppInfoPlayList);
  const std::vector<uint8_t> playList = sectionBytes([&](DatabaseOutput& o) { writePlayList(o, record); });
  const std::vector<uint8_t> marks = sectionBytes([&](DatabaseOutput& o) { writePlayListMarks(o, record); });
  const std::vector<uint8_t> extensionData =
      extensionDataSection(record.extensionId2.value, playListExtensionBlock(record.extension));
  // Each address is the previous start plus the size of the section there. With 18 bytes of
  // application info and 200 of playlist, for example, the playlist starts at 58 and the marks at
  // 258. The sections must be appended below in this same order.
  const uint32_t playListStart = kAppInfoStart + byteSize(appInfo);
  const uint32_t marksStart = playListStart + byteSize(playList);
  writeUInt32(out, playListStart);
  writeUInt32(out, marksStart);
  writeUInt32(out, marksStart + byteSize(marks));
  out.skipBits(160);
  out.append(appInfo);
  out.append(playList);
  out.append(marks);
  out.append(extensionData);
}
