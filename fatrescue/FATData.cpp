/*
 * Turns the raw bytes of a file allocation table into one 32-bit word per entry and recovers whole
 * cluster chains from them. Loading decodes the bytes and also notes which clusters some entry
 * points at; the finished block then stays constant and is shared between copies. The tests on
 * single entries first check entries 0 and 1, so an empty table or one that fails this check
 * answers 0. Chain collection builds on these tests: it starts at clusters nothing points at and
 * claims what it takes in the caller's flag array.
 */
#include "fatrescue/FATData.h"

#include <algorithm>
#include <new>

#include "common/LittleEndian.h"
#include "common/QzException.h"
#include "platform/ErrorCodes.h"

namespace {

constexpr uint32_t kFat32Mask = 0x0FFFFFFF;
constexpr uint32_t kBlockEntries = 256;

bool isFat12(uint32_t type) { return type == FAT_TYPE_FAT12; }
bool isFat16(uint32_t type) { return type == FAT_TYPE_FAT16_SMALL || type == FAT_TYPE_FAT16; }
bool isWide(uint32_t type) { return type == FAT_TYPE_EXFAT || type == FAT_TYPE_FAT32 || type == FAT_TYPE_FAT32_LBA; }

std::vector<uint32_t> decodeEntries(const unsigned char* bytes, uint64_t length, uint32_t type) {
  std::vector<uint32_t> entries;
  if (isFat12(type)) {
    const uint64_t count = length * 8 / 12;
    entries.reserve(count);
    // Three bytes hold two 12-bit entries, low bits first: F8 FF FF gives 0xFF8 and 0xFFF. With 5
    // bytes count is 3, and the check before the second push keeps the last group from reading a
    // sixth byte.
    for (uint64_t group = 0; entries.size() < count; group += 3) {
      const unsigned char* p = bytes + group;
      entries.push_back((p[0] | p[1] << 8) & 0xFFF);
      if (entries.size() < count) entries.push_back((p[1] >> 4 | p[2] << 4) & 0xFFF);
    }
  } else if (isFat16(type)) {
    entries.resize(length / 2);
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = readLE16(bytes + 2 * i);
  } else {
    entries.resize(length / 4);
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = readLE32(bytes + 4 * i) & kFat32Mask;
  }
  return entries;
}

}  // namespace

FATData::FATData() = default;

FATData::FATData(const FATData& other) : m_type(other.m_type), m_count(other.m_count), m_decoded(other.m_decoded) {}

FATData::~FATData() = default;

void FATData::clear() {
  m_decoded.reset();
  m_count = 0;
}

void FATData::load(const unsigned char* bytes, uint64_t length, uint32_t type) {
  clear();
  // clear() has already run, so a rejected type leaves an empty table, not the previous one.
  if (!isFat12(type) && !isFat16(type) && !isWide(type)) QZ_THROW(ERROR_INVALID_DATA, 285);
  auto decoded = std::make_shared<Decoded>();
  decoded->entries = decodeEntries(bytes, length, type);
  // One pass over the table answers every chain-head question later.
  decoded->hasPredecessor.assign(decoded->entries.size(), false);
  for (uint32_t value : decoded->entries)
    if (value < decoded->entries.size()) decoded->hasPredecessor[value] = true;
  m_count = static_cast<uint32_t>(decoded->entries.size());
  m_decoded = std::move(decoded);
  m_type = type;
}

uint32_t FATData::mediaValue() const { return isFat12(m_type) ? 0xFF8 : isFat16(m_type) ? 0xFFF8 : 0x0FFFFFF8; }
uint32_t FATData::endValue() const { return isFat12(m_type) ? 0xFFF : isFat16(m_type) ? 0xFFFF : 0x0FFFFFFF; }
uint32_t FATData::badValue() const { return isFat12(m_type) ? 0xFF7 : isFat16(m_type) ? 0xFFF7 : 0x0FFFFFF7; }

int FATData::isValid() const {
  if (!m_decoded || m_count < 2 || entryAt(0) != mediaValue()) return 0;
  const uint32_t second = entryAt(1);
  // The top bit of entry 1 is ignored, so 0x7FF and 0xFFF both pass; FAT16 likewise accepts 0x7FFF
  // and 0xFFFF.
  if (isFat12(m_type)) return (second & 0x7FF) == 0x7FF;
  if (isFat16(m_type)) return (second & 0x7FFF) == 0x7FFF;
  return second == kFat32Mask;
}

// A result of 0 means a free entry, an index past the table or a table that is not valid.
uint32_t FATData::getEntry(uint32_t i) const { return isValid() && i < m_count ? entryAt(i) : 0; }

int FATData::isUsed(uint32_t i) const {
  if (!isValid() || i >= m_count) return 0;
  const uint32_t entry = entryAt(i);
  return entry == endValue() || entry > 1;
}

int FATData::isEndOfChain(uint32_t i) const { return isValid() && i < m_count && entryAt(i) == endValue(); }

int FATData::isBad(uint32_t i) const { return isValid() && i < m_count && entryAt(i) == badValue(); }

// Does not look at the range: a value past the last cluster still counts as a link, so callers
// compare it with their own upper bound.
bool FATData::isLink(uint32_t value) const {
  return value != 0 && value != 1 && value != mediaValue() && value != endValue();
}

int FATData::hasNext(uint32_t i) const { return isValid() && i >= 2 && i < m_count && isLink(entryAt(i)); }

int FATData::isChainHead(uint32_t cluster) const {
  return isValid() && cluster < m_count && !m_decoded->hasPredecessor[cluster];
}

int FATData::hasAllocations(uint32_t maxCluster) const {
  if (!isValid()) return 0;
  uint32_t needed = 1;  // FAT12 and FAT16: the first hit
  // A FAT32 root directory has a chain of its own, so a single hit can come from a volume without
  // files.
  if (m_type == FAT_TYPE_FAT32 || m_type == FAT_TYPE_FAT32_LBA) needed = 2;
  if (m_type == FAT_TYPE_EXFAT) needed = 4;
  uint32_t hits = 0;
  for (uint32_t c = 2; c < m_count; ++c) {
    const uint32_t entry = entryAt(c);
    const bool hit = entry == endValue() || (isLink(entry) && entry >= 2 && entry <= maxCluster);
    if (hit && ++hits >= needed) return 1;
  }
  return 0;
}

// Follows a chain from its head; false when it runs into a free entry or a cluster that is claimed or
// past the last cluster, repeats a cluster, or is cancelled.
bool FATData::followChain(uint32_t head, const Claims& claims, ClusterList& chain, std::vector<bool>& inChain) const {
  for (uint32_t cur = head;;) {
    if (m_cancel) return false;
    // isUsed() has to come before inChain[cur]: it rejects indexes from m_count up, for which
    // inChain has no bit.
    if (cur > claims.maxCluster || !isUsed(cur) || inChain[cur] || claims.isClaimed(cur)) return false;
    chain.push_back(cur);
    inChain[cur] = true;
    if (isEndOfChain(cur)) return true;
    cur = getEntry(cur);
    if (cur == 0) return false;
  }
}

// With 5 -> 7, 6 -> 7 and 7 ending, cluster 5 yields the chain 5, 7; cluster 6 then meets the
// claimed 7 and yields nothing. A closed loop has no head, so it is not collected. After a cancel
// the chains found so far stay in the list.
void FATData::collectChains(std::vector<uint8_t>& usedFlags, uint32_t maxCluster,
                            std::vector<std::shared_ptr<ClusterList>>& chains) const {
  if (!isValid()) return;
  // The last cluster belongs to the range.
  const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(m_count, static_cast<uint64_t>(maxCluster) + 1));
  // Refers to usedFlags instead of copying it, so clusters flagged for one chain are already
  // claimed when the next is followed.
  const Claims claims{usedFlags, maxCluster};
  try {
    std::vector<bool> inChain(m_count, false);
    // With end 600 the blocks are 2 to 257, 258 to 513 and 514 to 599; a block of free entries
    // alone is skipped in one test.
    for (uint32_t block = 2; block < end; block += kBlockEntries) {
      if (m_cancel) return;
      const uint32_t blockEnd = std::min<uint64_t>(static_cast<uint64_t>(block) + kBlockEntries, end);
      const auto first = m_decoded->entries.begin() + block;
      if (std::all_of(first, m_decoded->entries.begin() + blockEnd, [](uint32_t e) { return e == 0; })) continue;
      for (uint32_t d = block; d < blockEnd; ++d) {
        if (m_cancel) return;
        if (claims.isClaimed(d) || !isUsed(d) || !isChainHead(d)) continue;
        auto chain = std::make_shared<ClusterList>();
        const bool complete = followChain(d, claims, *chain, inChain);
        // Takes back just the bits this chain set, also when it failed, so one array serves every
        // chain without a full reset.
        for (uint32_t c : *chain) inChain[c] = false;
        if (!complete) continue;
        for (uint32_t c : *chain)
          if (c < usedFlags.size()) usedFlags[c] = 1;
        chains.push_back(std::move(chain));
      }
    }
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 695);
  }
}
