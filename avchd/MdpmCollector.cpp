/*
 * Gathers the bytes of an MDPM message across video packets and decodes them once enough have
 * arrived. The buffer state outlives each collect call, so units must be passed in stream order,
 * with reset before an unrelated fragment.
 */
#include "avchd/MdpmCollector.h"

#include <algorithm>
#include <cstring>

#include "avchd/MdpmTime.h"

void MdpmCollector::reset() { m_expected = m_collected = 0; }

int64_t MdpmCollector::finish() {
  const int64_t time = decodeMdpm(m_buffer, m_collected);
  reset();
  return time;
}

int64_t MdpmCollector::feed(const uint8_t* packet) {
  if (m_expected != 0) {
    // A packet without an elementary stream offset adds nothing, and collecting goes on.
    const auto es = videoEsOffset(packet);
    const uint32_t count = es ? std::min(kSourcePacketSize - *es, kCapacity - m_collected) : 0;
    if (count != 0) std::memcpy(m_buffer + m_collected, packet + *es, count);
    m_collected += count;
    // A message longer than kCapacity is decoded from its first 300 bytes.
    return m_collected >= m_expected || m_collected >= kCapacity ? finish() : 0;
  }
  if (const auto start = findMdpmStart(packet)) {
    m_collected = std::min(kSourcePacketSize - start->dataStart, kCapacity);
    std::memcpy(m_buffer, packet + start->dataStart, m_collected);
    m_expected = start->expectedLength;
    return m_collected >= m_expected ? finish() : 0;
  }
  reset();
  return 0;
}

void MdpmCollector::collect(AVC_FRAGMENT& record, AVC_FRAGMENT* chain, const uint8_t* unit, uint32_t unitBytes) {
  // The packet split between the chain's tail and this unit precedes the unit's own packets, so
  // its bytes must be fed first.
  if (chain != nullptr && chain->tailLength != 0) {
    const SourcePacketBytes packet = straddlingPacket(*chain, unit);
    if (classifyPacket(packet.data()) == AVC_PACKET_VIDEO) {
      if (const int64_t time = feed(packet.data()); time != 0) chain->mdpmLast = time;
    }
  }
  for (uint32_t offset = record.leadLength; offset + kSourcePacketSize <= unitBytes - record.tailLength;
       offset += kSourcePacketSize) {
    const uint8_t* packet = unit + offset;
    if (classifyPacket(packet) != AVC_PACKET_VIDEO) continue;
    if (const int64_t time = feed(packet); time != 0) {
      record.mdpmLast = time;
      if (record.mdpmFirst == 0) record.mdpmFirst = time;
    }
  }
}
