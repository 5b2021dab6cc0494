/*
 * Counts payload bytes from one PES start to the next, separately for each class, and hands the
 * running state to the fragment at its end; reset must come before another fragment is counted.
 */
#include "avchd/PesAccounting.h"

void PesAccounting::reset() {
  for (Pair& pair : m_pairs) pair = Pair{};
}

void PesAccounting::count(AVC_FRAGMENT& record, E_AVC_PACKET_CLASS cls, const uint8_t* packet) {
  const int i = pesIndex(cls);
  if (i < 0) return;
  Pair& pair = m_pairs[i];
  if (packetPusi(packet)) {
    if (record.leadPesBytes[i] == -1 && pair.seen != 0) record.leadPesBytes[i] = static_cast<int32_t>(pair.seen);
    const auto length = pesPacketLength(cls, packet);
    pair.declared = length ? *length : -1;
    pair.seen = 0;
  }
  pair.seen += pesPayloadBytes(cls, packet);
}

// If no PES began, declared is still -1: the count goes into lead bytes not yet set, and
// lastPesBytes is left as it was.
void PesAccounting::storeInto(AVC_FRAGMENT& fragment) const {
  for (int i = 0; i < kPesClasses; ++i) {
    const Pair& pair = m_pairs[i];
    if (fragment.leadPesBytes[i] == -1 && pair.seen != 0) fragment.leadPesBytes[i] = static_cast<int32_t>(pair.seen);
    fragment.lastPesLength[i] = pair.declared;
    if (pair.declared != -1) fragment.lastPesBytes[i] = static_cast<int32_t>(pair.seen);
  }
}
