#pragma once
// Searches a range of card sectors for the first one that passes a test, reading 1 MiB at a time.
// Sectors that cannot be read are passed over, except when the card has gone (codes 2 and 21).
#include <atomic>
#include <cstdint>
#include <functional>

class QzSectorStream;

using SectorTest = std::function<bool(uint64_t lba, const unsigned char* sector)>;

// Tests sectors first, first + 1, ... below end, polling the cancel flag before each; answers
// whether one passed, and leaves it in `found`.
bool searchSectors(const QzSectorStream& stream, uint64_t first, uint64_t end, const std::atomic<int>& cancel,
                   const SectorTest& test, uint64_t& found);
