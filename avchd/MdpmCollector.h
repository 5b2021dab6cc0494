#pragma once
// Collects MDPM messages, which may run over several video packets, from the units of a fragment
// and stores the recording times they hold.
#include <cstdint>

#include "avchd/AvcFragment.h"

class MdpmCollector {
 public:
  static constexpr uint32_t kCapacity = 300;

  void reset();
  // The video packets of one unit (record's whole packets); in an extension, chain is the fragment
  // extended, whose straddling packet with the unit comes first.
  void collect(AVC_FRAGMENT& record, AVC_FRAGMENT* chain, const uint8_t* unit, uint32_t unitBytes);

 private:
  // A recording time completed by this packet; 0 when none.
  int64_t feed(const uint8_t* packet);
  int64_t finish();

  uint8_t m_buffer[kCapacity] = {};
  uint32_t m_expected = 0;  // 0 while not collecting
  uint32_t m_collected = 0;
};
