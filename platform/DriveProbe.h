#pragma once
// What the drive list may learn of a drive without taking it from anyone: its capacity, from a
// device opened read-only and without waiting for a medium. The probe never locks the card and
// never unmounts it.
#include <cstdint>

namespace platform {

// The volume's capacity in bytes: its mounted file system's size, else the size of its device or
// image file. False with lastError() set: 21 for a letter without a drive and for a reader without a
// card, the open's code otherwise; a drive that is neither a block device nor a file is refused (5).
bool probeDriveCapacity(char letter, uint64_t& bytes);

}  // namespace platform
