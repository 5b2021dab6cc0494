#pragma once
// The raw-data record of a camera that keeps its raw image in a SubIFD and the raw data's length in
// its maker note: the length is found through the Exif IFD, the maker note's own IFD and a sub-IFD
// inside the maker note.
#include <cstdint>
#include <optional>

#include "plugins/tiff/TiffIfdReader.h"

// 1 when the maker note was understood or holds nothing about the raw data (dataLength then set
// where it holds the length, else unchanged); 0 when it cannot be read or lies.
int readMakerNoteRawLength(TiffIfdReader& reader, uint32_t exifIfdOffset, uint32_t& dataLength);

// For an IFD that lists SubIFDs: a copy of it that describes the raw data (uncompressed, at the
// first SubIFD), when its maker note allows. The IFD's SubIFDs are dropped either way, so that the
// raw data is not walked as an IFD.
std::optional<TIFF_IFD_INFO> makeRawDataRecord(TiffIfdReader& reader, TIFF_IFD_INFO& ifd);
