#pragma once
// The size texts of the drive list, the confirmation page and the result list.
#include <cstdint>
#include <string>

// "1.000 GB", "1024.000 MB", "12.500 KB", "1023 Byte", "0KB".
std::string FormatByteSize(uint64_t bytes);
