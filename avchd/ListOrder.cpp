/*
 * Gives fragments growing 64-bit labels with gaps between them, so a run put back can be labelled
 * without touching its neighbours until a gap is used up.
 */
#include "avchd/ListOrder.h"

namespace {

constexpr uint64_t kSpacing = uint64_t{1} << 32;

}  // namespace

void ListOrder::relabel() {
  m_labels.clear();
  uint64_t label = 0;
  for (const AVC_FRAGMENT* f = m_list.first(); f != nullptr; f = f->next) m_labels[f] = label += kSpacing;
}

void ListOrder::place(const AVC_FRAGMENT* first, const AVC_FRAGMENT* last) {
  uint64_t count = 1;
  for (const AVC_FRAGMENT* f = first; f != last; f = f->next) ++count;
  const uint64_t low = first->prev ? label(first->prev) : 0;
  const bool atEnd = last->next == nullptr;
  // At the end of the list the labels go on at the usual spacing; elsewhere they share the gap.
  const uint64_t high = atEnd ? UINT64_MAX : label(last->next);
  // Dividing by count + 1 keeps the last label below high: one fragment in a gap of 2^32 gets a
  // step of 2^31.
  const uint64_t step = atEnd ? kSpacing : (high - low) / (count + 1);
  // The run is already linked, so relabel covers it too.
  if (step == 0 || (atEnd && (UINT64_MAX - low) / kSpacing <= count)) {
    relabel();
    return;
  }
  uint64_t value = low;
  for (const AVC_FRAGMENT* f = first;; f = f->next) {
    m_labels[f] = value += step;
    if (f == last) break;
  }
}

void ListOrder::remove(const AVC_FRAGMENT* first, const AVC_FRAGMENT* last) {
  for (const AVC_FRAGMENT* f = first;; f = f->next) {
    m_labels.erase(f);
    if (f == last) break;
  }
}
