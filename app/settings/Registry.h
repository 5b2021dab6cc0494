#pragma once
// The four registry operations of the program, over the settings store. Each opens the key anew,
// creating it when it is missing, also to read.
//
// A value reads as the bytes the registry would hold for it: a DWORD as its 4 bytes, a string as
// WriteRegistryString stores it, in a buffer of 260 bytes (or its own length and terminator when
// longer). A DWORD read takes those bytes whatever the value's type and fails when there are more
// than 4; a string read fails when there are more than 260, that is for a text above 259 bytes.
#include <cstdint>

// The program's one key.
inline constexpr char kSettingsKey[] = "Software\\Quor Corporation\\Halvorane";
// The size of the string buffers, with the terminator.
inline constexpr unsigned kRegistryStringSize = 260;

// False, out unchanged, when the key cannot be opened or the value cannot be read as 4 bytes.
bool ReadRegistryDword(const char* key, const char* value, uint32_t* out);
// Always the settings key. False when the key cannot be opened or the value not read.
bool ReadRegistryString(const char* value, char out[kRegistryStringSize]);
bool WriteRegistryDword(const char* key, const char* value, uint32_t data);
// Always the settings key. A text above 259 bytes is not written (false): it could never be read back.
bool WriteRegistryString(const char* value, const char* text);
