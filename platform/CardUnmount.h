#pragma once
// Taking a card's file systems away before it is read sector by sector, as Windows dismounts a
// volume: every file system mounted from the card's disk or its partitions is unmounted, as root by
// umount2 and never lazily, otherwise through udisks, which lets the user who mounted a card
// unmount it. A file system in use is left mounted and fails the whole, so that the card is read
// only when nothing else can change it.
#include <string>

namespace platform {

// False with lastError() set and the failure's text, which names the mount point, when a file
// system cannot be unmounted; those unmounted before it stay unmounted.
bool unmountCard(const std::string& diskPath, std::string& failureText);

}  // namespace platform
