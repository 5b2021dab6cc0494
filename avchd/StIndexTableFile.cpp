/*
 * Writes the index table: a head with two start addresses, then the application info, the indexes
 * and the extension data. As the addresses come first, the sections are built in memory and
 * measured before anything after the file head is written. The indexes rely on the numbering that
 * the movie object file uses, where object 0 is the first playback and title objects follow from
 * 1.
 */
#include "avchd/StIndexTableFile.h"

#include <cstdio>

#include "avchd/DatabaseSections.h"
#include "avchd/FormatLimits.h"

using namespace avchd;

namespace {

// The 8-byte file head, two 4-byte addresses and 24 reserved bytes.
constexpr uint32_t kAppInfoStart = 40;

void writeAppInfoBdmv(DatabaseOutput& out) {
  out.beginLength(32);
  out.write(Bslbf<1>(1));
  out.skipBits(15 + 8 * 32);
  out.endLength();
}

// An HDMV object reference: object type 1, then the playback type and the movie object.
void writeHdmvObject(DatabaseOutput& out, uint8_t playbackType, uint16_t movieObject) {
  // The reference takes 12 bytes in all: 32 bits with the type, 16 with the playback type, 16 for
  // the object and 32 reserved.
  out.write(Bslbf<2>(1));
  out.skipBits(30);
  out.write(Bslbf<2>(playbackType));
  out.skipBits(14);
  writeUInt16(out, movieObject);
  out.skipBits(32);
}

void writeIndexes(DatabaseOutput& out, const ST_INDEX_TABLE_FILE& record) {
  const uint16_t titles = record.numberOfTitles.value;
  FORMAT_CHECK(titles >= 1 && titles <= kMaxPlayLists, 257);
  out.beginLength(32);
  writeHdmvObject(out, 1, 0);  // first playback
  writeHdmvObject(out, 1, record.topMenuMobjId.value);
  out.write(record.numberOfTitles);
  // Title entries count from 0 but their objects from 1, so the first title refers to object 1.
  for (uint16_t k = 0; k < titles; ++k) writeHdmvObject(out, 0, static_cast<uint16_t>(k + 1));
  out.endLength();
}

std::vector<uint8_t> indexBlockA(const ST_INDEX_EXTENSION_DATA& extension) {
  const bool family60 = extension.family60.getByte();
  const bool family50 = extension.family50.getByte();
  // The two frame-rate families exclude each other, and at least one of the three flags has to be
  // set.
  FORMAT_CHECK(!(family60 && family50), 136);
  FORMAT_CHECK(family60 || family50 || extension.alwaysOne.getByte(), 140);
  return sectionBytes([&](DatabaseOutput& out) {
    out.beginLength(32);
    writeUInt16(out, 0x0108);
    writeUInt16(out, 0xA000);
    // The last 2 of these bits open a 16-bit group that the flags, the two 4-bit codes and the
    // single skipped bit below complete.
    out.skipBits(8 * 32 + 2);
    out.write(extension.lastClipIs3d);
    out.write(extension.has3d);
    out.write(extension.format3d);
    out.write(extension.rate3d);
    out.write(extension.family60);
    out.write(extension.family50);
    out.write(extension.alwaysOne);
    out.skipBits(1);
    writeTimeBlockTail(out, extension.creation);
    out.endLength();
  });
}

std::vector<uint8_t> indexBlockB(uint16_t playlists) {
  FORMAT_CHECK(playlists >= 1 && playlists <= kMaxPlayLists, 97);
  return sectionBytes([&](DatabaseOutput& out) {
    out.beginLength(32);
    writeUInt32(out, 2);
    writeUInt16(out, 0);
    writeUInt32(out, 2);
    writeUInt16(out, 0);
    writeUInt16(out, playlists);
    for (uint16_t k = 0; k < playlists; ++k) {
      char name[8];
      // Five digits and the terminator fit the 8 bytes for any 16-bit k. Playlists are named from
      // "00000", and the same k is repeated as a number at the entry's end.
      std::snprintf(name, sizeof name, "%05u", static_cast<unsigned>(k));
      writeChars(out, name);
      out.skipBits(6);
      out.write(Bslbf<2>(1));
      out.skipBits(16);
      writeUInt16(out, k);
    }
    out.endLength();
  });
}

std::vector<uint8_t> indexExtensionBlock(const ST_INDEX_TABLE_FILE& record) {
  return extensionBlock("IDEX", indexBlockA(record.extension), indexBlockB(record.playlistCount.value));
}

}  // namespace

void ST_INDEX_TABLE_FILE::write(DatabaseOutput& out, const ST_INDEX_TABLE_FILE& record) {
  writeFileHead(out, "INDX");
  const std::vector<uint8_t> appInfo = sectionBytes(writeAppInfoBdmv);
  const std::vector<uint8_t> indexes = sectionBytes([&](DatabaseOutput& o) { writeIndexes(o, record); });
  const std::vector<uint8_t> extensionData = extensionDataSection(0x0100, indexExtensionBlock(record));
  // The application info takes 4 + 34 = 38 bytes, so the indexes start at 78. Sections follow one
  // another unpadded, and the sums rely on that.
  const uint32_t indexesStart = kAppInfoStart + byteSize(appInfo);
  writeUInt32(out, indexesStart);
  writeUInt32(out, indexesStart + byteSize(indexes));
  out.skipBits(8 * 24);
  out.append(appInfo);
  out.append(indexes);
  out.append(extensionData);
}
