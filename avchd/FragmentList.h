#pragma once
// The list of fragments, doubly linked, in which each run ending at a fragment with chainEnd set is
// one chain (one stream). The list owns its records. A chain taken out is held in a list of its own
// until it is put back or freed.
#include <cstdint>
#include <memory>

#include "avchd/AvcFragment.h"

class FragmentList {
 public:
  FragmentList() = default;
  ~FragmentList();
  FragmentList(const FragmentList&) = delete;
  FragmentList& operator=(const FragmentList&) = delete;
  FragmentList(FragmentList&& other) noexcept;
  FragmentList& operator=(FragmentList&& other) noexcept;

  AVC_FRAGMENT* first() const { return m_first; }
  AVC_FRAGMENT* last() const { return m_last; }
  uint32_t count() const { return m_count; }
  bool empty() const { return m_first == nullptr; }

  // Links a record in behind after (at the front when after is null).
  AVC_FRAGMENT* insertAfter(AVC_FRAGMENT* after, std::unique_ptr<AVC_FRAGMENT> fragment);
  AVC_FRAGMENT* append(std::unique_ptr<AVC_FRAGMENT> fragment) { return insertAfter(m_last, std::move(fragment)); }
  void erase(AVC_FRAGMENT* fragment);
  void clear();

  // Moves the chain that begins at first, in order, into chain; answers the fragment after it.
  AVC_FRAGMENT* takeChain(AVC_FRAGMENT* first, FragmentList& chain);
  // Moves chain in behind after (at the front when after is null) and sets the end flags on both
  // sides of it anew.
  void putChainBack(AVC_FRAGMENT* after, FragmentList& chain);

 private:
  void unlinkRun(AVC_FRAGMENT* first, AVC_FRAGMENT* last, uint32_t count);
  void linkRun(AVC_FRAGMENT* after, AVC_FRAGMENT* first, AVC_FRAGMENT* last, uint32_t count);

  AVC_FRAGMENT* m_first = nullptr;
  AVC_FRAGMENT* m_last = nullptr;
  uint32_t m_count = 0;
};

// The last fragment of the chain that f belongs to.
AVC_FRAGMENT* chainLast(AVC_FRAGMENT* f);
const AVC_FRAGMENT* chainLast(const AVC_FRAGMENT* f);
// The first fragment of the chain that f belongs to.
AVC_FRAGMENT* chainFirst(AVC_FRAGMENT* f);
bool isChainLast(const AVC_FRAGMENT* f);
// Whether b may follow a by the rule that sets end flags when a chain is placed.
bool followsWhenPlaced(const AVC_FRAGMENT* a, const AVC_FRAGMENT* b);
