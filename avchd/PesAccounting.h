#pragma once
// The running count of PES payload bytes per elementary-stream class while one fragment is read,
// from which the joining tells whether a PES packet that ends one fragment continues in the next.
#include <cstdint>

#include "avchd/AvcFragment.h"

class PesAccounting {
 public:
  void reset();
  // Counts one packet of the fragment record, in stream order.
  void count(AVC_FRAGMENT& record, E_AVC_PACKET_CLASS cls, const uint8_t* packet);
  // Stores the state at the fragment's end into it.
  void storeInto(AVC_FRAGMENT& fragment) const;

 private:
  struct Pair {
    int32_t declared = -1;  // PES packet length of the last PES begun
    uint32_t seen = 0;      // payload bytes seen since
  };
  Pair m_pairs[kPesClasses];
};
