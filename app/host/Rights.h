#pragma once
// Whether the program may rescue cards: it reads and locks a card's block device, which root may, and
// so may a member of the group that owns the card devices.
namespace host {

bool mayOpenCardDevices();

}  // namespace host
