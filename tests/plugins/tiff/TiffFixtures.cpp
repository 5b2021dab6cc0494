/*
 * Builds the bytes and IFD entries that the TIFF analysis tests share: a complete two-strip file
 * whose IFD follows its image data, the entries of a one-strip IFD, and filler that carries JPEG
 * markers at its ends.
 */
#include "tests/plugins/tiff/TiffFixtures.h"

namespace tifftest {

TiffBuilder stripFile(const std::vector<TiffEntry>& more, bool withCompression, bool bigEndian) {
  TiffBuilder tiff(bigEndian);
  // Filled from offset 8, the first 992 bytes end at 1000 and the other 500 at 1500, as the strip
  // entries state.
  tiff.appendFill(992 + 500, 0x11);
  std::vector<TiffEntry> entries;
  if (withCompression) entries.push_back(tiff.shorts(COMPRESSION, {1}));
  entries.push_back(tiff.longs(STRIP_OFFSETS, {8, 1000}));
  entries.push_back(tiff.longs(STRIP_BYTE_COUNTS, {992, 500}));
  entries.insert(entries.end(), more.begin(), more.end());
  tiff.setFirstIfd(tiff.appendIfd(entries));
  return tiff;
}

std::vector<TiffEntry> imageEntries(const TiffBuilder& tiff, uint32_t offset, uint32_t length, uint16_t compression) {
  return {tiff.shorts(COMPRESSION, {compression}), tiff.longs(STRIP_OFFSETS, {offset}),
          tiff.longs(STRIP_BYTE_COUNTS, {length})};
}

std::vector<uint8_t> jpegBlock(uint32_t length, bool withEnd) {
  std::vector<uint8_t> block(length, 0x5A);
  if (length >= 2) {
    block[0] = 0xFF;
    block[1] = 0xD8;
  }
  // Below four bytes the two markers would overlap, so such a block never gets an end marker.
  if (withEnd && length >= 4) {
    block[length - 2] = 0xFF;
    block[length - 1] = 0xD9;
  }
  return block;
}

}  // namespace tifftest
