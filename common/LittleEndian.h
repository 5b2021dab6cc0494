#pragma once
// Little-endian fields of on-card structures (boot sectors, FATs, directory entries), read from bytes
// the caller has checked to lie inside its buffer.
#include <cstdint>

inline uint32_t readLE16(const unsigned char* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
inline uint32_t readLE32(const unsigned char* p) { return readLE16(p) | readLE16(p + 2) << 16; }
inline uint64_t readLE64(const unsigned char* p) { return readLE32(p) | static_cast<uint64_t>(readLE32(p + 4)) << 32; }
