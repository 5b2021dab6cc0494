#pragma once
// A plain unsigned field of the AVCHD database records: the low Width bits of its value are written,
// most significant bit first; higher bits are dropped.
#include <cstdint>
#include <type_traits>

template <uint32_t Width, typename T>
struct Uimsbf {
  static_assert(std::is_unsigned_v<T> && sizeof(T) <= 4 && Width >= 1 && Width <= 8 * sizeof(T));
  static constexpr uint32_t bitWidth = Width;
  T value = 0;
};

using U32 = Uimsbf<32, uint32_t>;
using U16 = Uimsbf<16, uint16_t>;
using U8 = Uimsbf<8, uint8_t>;
