// Lists the drives the program would offer, one a line: the letter, what it names, and its capacity
// or the code it cannot be read with; by the same read-only probe as the drive list, so nothing is
// locked or unmounted. Exits with 0 when some drive holds a card, else 1.
#include <cstdint>
#include <iostream>

#include "platform/DriveProbe.h"
#include "platform/Drives.h"
#include "platform/LastError.h"

int main() {
  bool anyCard = false;
  for (const platform::DriveEntry& drive : platform::listDrives()) {
    uint64_t bytes = 0;
    std::cout << drive.letter << ": " << drive.volumePath;
    if (platform::probeDriveCapacity(drive.letter, bytes)) {
      std::cout << " " << bytes << " bytes\n";
      anyCard = true;
    } else {
      std::cout << " not readable (error " << platform::lastError() << ")\n";
    }
  }
  return anyCard ? 0 : 1;
}
