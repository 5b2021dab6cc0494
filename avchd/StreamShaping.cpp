#include "avchd/StreamShaping.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "common/QzSectorStream.h"

namespace {

// A chain has no start mark of its own: it begins at the head of the list or after a fragment with
// chainEnd set. Losing a chainEnd therefore merges two chains.
bool isChainFirst(const AVC_FRAGMENT* f) { return f->prev == nullptr || f->prev->chainEnd; }

// Takes each chain out in list order (the next one as it stood before) and puts it back where it
// was unless keep answers false; a chain not kept is freed.
void reviseChains(FragmentList& list, const std::function<bool(FragmentList&)>& keep) {
  for (AVC_FRAGMENT* f = list.first(); f != nullptr;) {
    // Read before takeChain unlinks f, as it is the anchor for putting the chain back; null stands
    // for the head of the list.
    AVC_FRAGMENT* before = f->prev;
    FragmentList chain;
    AVC_FRAGMENT* next = list.takeChain(f, chain);
    if (keep(chain)) list.putChainBack(before, chain);
    f = next;
  }
}

bool chainHasIPicture(const FragmentList& chain) {
  for (const AVC_FRAGMENT* f = chain.first(); f != nullptr; f = f->next) {
    if (f->hasIPicture()) return true;
  }
  return false;
}

int picturesInLastGroup(const AVC_FRAGMENT* end) {
  int count = 0;
  for (const AVC_FRAGMENT* f = end;; f = f->prev) {
    count += std::max(f->picturesSinceI, 0);
    if (f->hasIPicture() || isChainFirst(f)) return count;
  }
}

// Whether the chain's last video PES packet holds all the bytes its header declares.
bool lastVideoPesComplete(const AVC_FRAGMENT* end) {
  int64_t carried = 0;
  const AVC_FRAGMENT* q = end;
  // While a fragment has no length for a video PES packet of its own, its leading bytes still
  // belong to a packet begun earlier. With 5000 bytes declared, 3000 in the fragment where the
  // packet begins and 2000 carried, the packet is complete.
  while (q->lastPesLength[0] == -1) {
    if (q->leadPesBytes[0] != -1) carried += q->leadPesBytes[0];
    if (isChainFirst(q)) return false;
    q = q->prev;
  }
  const int64_t declared = q->lastPesLength[0];
  // A PES length of 0 is legal for video in a transport stream and means no declared length, so
  // there is nothing to compare.
  return declared == 0 || carried + q->lastPesBytes[0] == declared;
}

}  // namespace

// The 0 for other codes matches only a last group with no counted pictures, so trimLastGop cuts
// the other chains that have such a code.
int expectedPicturesPerGop(int frameRateCode) {
  switch (frameRateCode) {
    case 1:
    case 2: return 12;
    case 3: return 13;
    case 4: return 15;
    case 6: return 24;
    case 7: return 30;
    default: return 0;
  }
}

StreamShaper::StreamShaper(FragmentList& list, const QzSectorStream& stream, uint32_t bytesPerSector,
                           uint64_t splitLimit)
    : m_list(list), m_stream(stream), m_bytesPerSector(bytesPerSector), m_splitLimit(splitLimit),
      m_sector(bytesPerSector) {}

const uint8_t* StreamShaper::readSector(uint32_t sector) {
  const uint32_t read = m_stream.ReadSector(m_sector.data(), m_bytesPerSector, sector, 1, true);
  // Without the zeros, bytes of the sector read before could pass for packets.
  if (read < m_bytesPerSector) std::fill(m_sector.begin() + read, m_sector.end(), 0);
  return m_sector.data();
}

void StreamShaper::dropGraphicsChains() {
  AVC_FRAGMENT summary;
  reviseChains(m_list, [&](FragmentList& chain) {
    summarizeChain(chain.first(), summary, m_bytesPerSector);
    return summary.graphics != 1;
  });
}

void StreamShaper::trimLastGop() {
  for (AVC_FRAGMENT* f = m_list.first(); f != nullptr;) {
    // Fetched first because trimChainEnd may erase f; it erases only backwards from f, so next
    // stays valid.
    AVC_FRAGMENT* next = f->next;
    if (isChainLast(f)) {
      const bool complete = picturesInLastGroup(f) == expectedPicturesPerGop(f->frameRateCode) && lastVideoPesComplete(f);
      if (!complete) trimChainEnd(f);
    }
    f = next;
  }
}

// Removes the chain's data from the packet that begins its last I picture on.
void StreamShaper::trimChainEnd(AVC_FRAGMENT* end) {
  end->trimDone = 0;
  while (!end->hasIPicture()) {
    AVC_FRAGMENT* previous = isChainFirst(end) ? nullptr : end->prev;
    m_list.erase(end);
    if (previous == nullptr) return;
    end = previous;
    end->chainEnd = 1;
    end->trimDone = 0;
  }
  if (end->trimDone != 0) return;
  const uint64_t cut = static_cast<uint64_t>(end->iPicSector - end->startSector) * m_bytesPerSector +
                       static_cast<uint64_t>(end->iPicOffset);
  end->length = std::min(end->length, cut);
  end->iPicSector = end->prevIPicSector;
  end->iPicOffset = end->prevIPicOffset;
  end->prevIPicSector = kNoSector;
  end->prevIPicOffset = -1;
  end->trimDone = 1;
}

void StreamShaper::dropIncompleteChains() {
  reviseChains(m_list, [](FragmentList& chain) { return chainHasIPicture(chain); });
  AVC_FRAGMENT summary;
  reviseChains(m_list, [&](FragmentList& chain) {
    summarizeChain(chain.first(), summary, m_bytesPerSector);
    // A firstCc of -1 marks a packet class the chain does not have. Video without any of the four
    // audio classes is dropped, while a chain without video passes this test.
    const bool video = summary.firstCc[ccIndex(AVC_PACKET_VIDEO)] != -1;
    bool audio = false;
    for (const auto cls : {AVC_PACKET_AUDIO_1, AVC_PACKET_AUDIO_2, AVC_PACKET_AUDIO_3, AVC_PACKET_AUDIO_4}) {
      audio = audio || summary.firstCc[ccIndex(cls)] != -1;
    }
    return !video || audio;
  });
}

// An insertion sort into a second list. With chains at 100 and 300 in place, one at 200 goes
// between them, and one with an equal time goes ahead of the chain already there. A chain whose
// mdpmFirst is 0 has no time to compare and goes to the end.
void StreamShaper::sortChainsByMdpm() {
  FragmentList sorted;
  AVC_FRAGMENT placed;
  AVC_FRAGMENT other;
  while (!m_list.empty()) {
    FragmentList chain;
    m_list.takeChain(m_list.first(), chain);
    summarizeChain(chain.first(), placed, m_bytesPerSector);
    AVC_FRAGMENT* after = sorted.last();
    if (placed.mdpmFirst != 0) {
      // Before the first chain whose times both lie at or after this one's first time.
      for (AVC_FRAGMENT* t = sorted.first(); t != nullptr;) {
        AVC_FRAGMENT* before = t->prev;
        FragmentList candidate;
        AVC_FRAGMENT* next = sorted.takeChain(t, candidate);
        summarizeChain(candidate.first(), other, m_bytesPerSector);
        sorted.putChainBack(before, candidate);
        if (other.mdpmFirst >= placed.mdpmFirst && other.mdpmLast >= placed.mdpmFirst) {
          after = before;
          break;
        }
        t = next;
      }
    }
    sorted.putChainBack(after, chain);
  }
  m_list = std::move(sorted);
}

void StreamShaper::splitLargeChains() {
  AVC_FRAGMENT summary;
  reviseChains(m_list, [&](FragmentList& chain) {
    summarizeChain(chain.first(), summary, m_bytesPerSector);
    if (summary.length >= m_splitLimit) splitChain(chain);
    return true;
  });
}

void StreamShaper::splitChain(FragmentList& chain) {
  std::unique_ptr<PatPmtCopies> copies;
  bool copiesSearched = false;
  AVC_FRAGMENT* piece = chain.first();  // the first fragment of the part being measured
  uint64_t counted = 0;
  for (AVC_FRAGMENT* g = piece; g != nullptr;) {
    // The leading bytes of a continuation belong to the part before it, so they do not count
    // towards this one.
    counted += g->hasPatPmt ? g->length - g->leadLength : g->length;
    if (counted < m_splitLimit) {
      g = g->next;
      continue;
    }
    // Whole sectors of g that lie below the limit. If g has 10240 bytes and the count is 5120
    // over, 10 sectors of 512 bytes remain and the search starts at the tenth. With 0 the search
    // ends at once and earlier fragments are tried.
    const int64_t within = static_cast<int64_t>((g->length - (counted - m_splitLimit)) / m_bytesPerSector);
    std::optional<SplitPoint> point;
    AVC_FRAGMENT* p = g;
    point = findSplitPoint(*p, static_cast<int64_t>(p->startSector) + within - 1, nullptr, *piece);
    while (!point && p != piece) {
      AVC_FRAGMENT* following = p;
      p = p->prev;
      point = findSplitPoint(*p, static_cast<int64_t>(p->startSector) + static_cast<int64_t>(p->length / m_bytesPerSector) - 1,
                             following, *piece);
    }
    if (!point) return;
    // Searched at most once, and before the first cut changes any length.
    if (!copiesSearched) {
      copies = copyPatPmt(chain);
      copiesSearched = true;
    }
    auto continuation = std::make_unique<AVC_FRAGMENT>();
    // Both parts share the split sector. For a point 10 sectors of 512 bytes into p at offset 320,
    // p keeps 5440 bytes, and the continuation starts at that sector with a leadLength of 320 to
    // skip.
    const uint64_t kept = static_cast<uint64_t>(point->sector - p->startSector) * m_bytesPerSector;
    if (copies) continuation->patPmt = std::make_unique<PatPmtCopies>(*copies);
    continuation->startSector = point->sector;
    continuation->length = p->length - kept;
    continuation->leadLength = static_cast<uint16_t>(point->offset);
    continuation->tailLength = p->tailLength;
    std::memcpy(continuation->tail, p->tail, sizeof p->tail);
    continuation->hasPatPmt = 1;
    continuation->chainEnd = 0;
    p->length = kept + point->offset;
    p->chainEnd = 1;
    // Measuring restarts at the continuation, so a chain can be split several times.
    piece = chain.insertAfter(p, std::move(continuation));
    counted = 0;
    g = piece;
  }
}

// Searches p from fromSector down to its first sector for a video packet that begins an I picture,
// accepting only points after the first packet of the part being split, so every part has data.
std::optional<StreamShaper::SplitPoint> StreamShaper::findSplitPoint(const AVC_FRAGMENT& p, int64_t fromSector,
                                                                     const AVC_FRAGMENT* following,
                                                                     const AVC_FRAGMENT& piece) {
  const auto acceptable = [&](uint32_t sector, uint32_t offset) {
    return &p != &piece || sector > piece.startSector || offset > piece.leadLength;
  };
  const auto beginsIPicture = [](const uint8_t* packet) {
    return classifyPacket(packet) == AVC_PACKET_VIDEO && packetPusi(packet) && pictureType(packet) == kPictureTypeI;
  };
  uint8_t carried[kEdgeCapacity];
  uint32_t carriedLength = 0;
  if (following != nullptr && following->leadLength <= kEdgeCapacity) {
    carriedLength = following->leadLength;
    std::memcpy(carried, following->lead, carriedLength);
  }
  for (int64_t t = fromSector; t >= static_cast<int64_t>(p.startSector); --t) {
    const auto sectorNumber = static_cast<uint32_t>(t);
    const uint8_t* sector = readSector(sectorNumber);
    // The search runs backwards, so the start of the later sector is already at hand to complete a
    // packet that begins at the end of this one.
    if (carriedLength != 0) {
      const uint32_t head = kSourcePacketSize - carriedLength;
      SourcePacketBytes packet;
      std::memcpy(packet.data(), sector + m_bytesPerSector - head, head);
      std::memcpy(packet.data() + head, carried, carriedLength);
      if (beginsIPicture(packet.data())) {
        // Searching on would only reach earlier positions, so a refused point ends the search.
        if (!acceptable(sectorNumber, m_bytesPerSector - head)) return std::nullopt;
        return SplitPoint{sectorNumber, m_bytesPerSector - head};
      }
    }
    uint32_t first = kSourcePacketSize;
    // Packets of 192 bytes do not divide a 512-byte sector evenly: 128 bytes are left over, the
    // next sector's first whole packet starts at 64, and the one after that at 128.
    for (const uint32_t offset : {0u, 64u, 128u}) {
      if (classifyPacket(sector + offset) != AVC_PACKET_INVALID) {
        first = offset;
        break;
      }
    }
    carriedLength = first == 64 || first == 128 ? first : 0;
    std::memcpy(carried, sector, carriedLength);
    for (uint32_t offset = first; offset + kSourcePacketSize <= m_bytesPerSector; offset += kSourcePacketSize) {
      if (!beginsIPicture(sector + offset)) continue;
      if (!acceptable(sectorNumber, offset)) return std::nullopt;
      return SplitPoint{sectorNumber, offset};
    }
  }
  return std::nullopt;
}

// The first PAT and the first PMT packet of the chain, whole or straddling two sectors.
std::unique_ptr<PatPmtCopies> StreamShaper::copyPatPmt(const FragmentList& chain) {
  std::optional<SourcePacketBytes> pat;
  std::optional<SourcePacketBytes> pmt;
  const auto take = [&](const uint8_t* packet) {
    const E_AVC_PACKET_CLASS cls = classifyPacket(packet);
    auto& slot = cls == AVC_PACKET_PAT ? pat : pmt;
    if ((cls == AVC_PACKET_PAT || cls == AVC_PACKET_PMT) && !slot) {
      slot.emplace();
      // Copied because the next readSector call overwrites the buffer.
      std::memcpy(slot->data(), packet, kSourcePacketSize);
    }
  };
  const AVC_FRAGMENT* previous = nullptr;
  for (const AVC_FRAGMENT* f = chain.first(); f != nullptr && !(pat && pmt); previous = f, f = f->next) {
    uint8_t leftover[kEdgeCapacity];
    uint32_t leftoverLength = 0;
    if (previous != nullptr && previous->tailLength != 0) {
      leftoverLength = previous->tailLength;
      std::memcpy(leftover, previous->tail, leftoverLength);
    }
    const uint64_t sectors = f->length / m_bytesPerSector;
    for (uint64_t i = 0; i < sectors && !(pat && pmt); ++i) {
      const uint8_t* sector = readSector(static_cast<uint32_t>(f->startSector + i));
      // In a fragment's first sector the packets start after leadLength. In later sectors they
      // start after the rest of a straddling packet, so 128 bytes left over give offset 64.
      uint32_t offset = i == 0 ? f->leadLength : 0;
      if (leftoverLength != 0) {
        SourcePacketBytes packet;
        std::memcpy(packet.data(), leftover, leftoverLength);
        std::memcpy(packet.data() + leftoverLength, sector, kSourcePacketSize - leftoverLength);
        take(packet.data());
        if (i != 0) offset = kSourcePacketSize - leftoverLength;
      }
      for (; offset + kSourcePacketSize <= m_bytesPerSector; offset += kSourcePacketSize) take(sector + offset);
      const uint32_t left = m_bytesPerSector - offset;
      leftoverLength = left >= 1 && left <= kEdgeCapacity ? left : 0;
      std::memcpy(leftover, sector + offset, leftoverLength);
    }
  }
  // Both packets or none: a continuation never gets a PAT without its PMT.
  if (!pat || !pmt) return nullptr;
  auto copies = std::make_unique<PatPmtCopies>();
  copies->pat = *pat;
  copies->pmt = *pmt;
  return copies;
}
