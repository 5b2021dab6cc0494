#pragma once
// The index of a multi-picture file: the MPF segment (APP2) of its first picture, a TIFF-structured
// header whose index IFD counts the pictures and points at an array of 16-byte entries with each
// picture's size and its offset from the header.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Offset of the header (its byte order mark) from the segment's marker.
inline constexpr uint32_t kMpBase = 8;

struct MP_ENTRY {
  uint32_t size = 0;
  uint32_t dataOffset = 0;  // from the header of the first picture's MPF segment
};

struct MP_INDEX {
  uint32_t imageCount = 0;
  bool primaryIsBaseline = false;  // entry 0 is a baseline MP primary image
  std::vector<MP_ENTRY> entries;   // the pictures behind the first, in index order
};

// The index in the n bytes from the segment's marker on; none when they hold no valid index. Fields
// that lie beyond the n bytes make the index invalid, except the entry array, which they cut short.
std::optional<MP_INDEX> parseMpfSegment(const unsigned char* app2, size_t n);
