#pragma once
// What a language resource module exports: the wizard's texts and its step pictures by numeric
// identifier. The program finds both functions by name after loading the module.
#include <cstddef>

extern "C" {

// The text of string id as UTF-8, or null when the module has none.
const char* HalvomendRsrcString(unsigned id);
// The bytes of bitmap id (a PNG file) with their count in *size, or null when the module has none.
const unsigned char* HalvomendRsrcBitmap(unsigned id, std::size_t* size);

}
