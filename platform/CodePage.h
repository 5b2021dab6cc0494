#pragma once
// Conversions of the 8-bit code page, which is UTF-8 here, as WideCharToMultiByte and LCMapStringA
// give them for the thread's code page.
#include <string>
#include <string_view>

namespace platform {

// UTF-16 text in the 8-bit code page; a lone surrogate becomes '?'.
std::string wideToAnsi(std::u16string_view text);

// The text upper-cased in the 8-bit code page; bytes of characters beyond ASCII stay as they are.
std::string ansiUpperCase(std::string_view text);

}  // namespace platform
