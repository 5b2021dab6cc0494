#pragma once
// Whether a name found on the card can be given to a file on the PC. A pure rule over the name, the
// same on every PC: no file is created to find out.
#include <string_view>

// False for control characters, any of <>:"/\|?*, a reserved device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9) with or without an extension, a trailing dot or blank, "." and "..", an empty name
// and a name of more than 255 characters.
bool isCreatableFileName(std::string_view name);
