/*
 * Moves runs of fragments between doubly linked lists and sets the chain end flags where runs
 * meet. Insertions go through linkRun, while erase and takeChain detach through unlinkRun, so
 * links, list ends and count change together. takeChain leaves the flags as they stand;
 * putChainBack sets them again from followsWhenPlaced once the new neighbours are known.
 */
#include "avchd/FragmentList.h"

#include <utility>

#include "avchd/FollowTests.h"

FragmentList::~FragmentList() { clear(); }

FragmentList::FragmentList(FragmentList&& other) noexcept
    : m_first(std::exchange(other.m_first, nullptr)),
      m_last(std::exchange(other.m_last, nullptr)),
      m_count(std::exchange(other.m_count, 0)) {}

FragmentList& FragmentList::operator=(FragmentList&& other) noexcept {
  // Without this test a self-assignment would free the records it is about to take over.
  if (this != &other) {
    clear();
    m_first = std::exchange(other.m_first, nullptr);
    m_last = std::exchange(other.m_last, nullptr);
    m_count = std::exchange(other.m_count, 0);
  }
  return *this;
}

void FragmentList::clear() {
  for (AVC_FRAGMENT* f = m_first; f != nullptr;) {
    AVC_FRAGMENT* next = f->next;
    delete f;
    f = next;
  }
  m_first = m_last = nullptr;
  m_count = 0;
}

void FragmentList::linkRun(AVC_FRAGMENT* after, AVC_FRAGMENT* first, AVC_FRAGMENT* last, uint32_t count) {
  // Read before the writes below replace after->next or m_first, through which the rest of the
  // list is reached.
  AVC_FRAGMENT* next = after ? after->next : m_first;
  first->prev = after;
  last->next = next;
  (after ? after->next : m_first) = first;
  (next ? next->prev : m_last) = last;
  m_count += count;
}

void FragmentList::unlinkRun(AVC_FRAGMENT* first, AVC_FRAGMENT* last, uint32_t count) {
  (first->prev ? first->prev->next : m_first) = last->next;
  (last->next ? last->next->prev : m_last) = first->prev;
  // Cut only after the neighbours are joined, as joining them reads both links.
  first->prev = nullptr;
  last->next = nullptr;
  m_count -= count;
}

AVC_FRAGMENT* FragmentList::insertAfter(AVC_FRAGMENT* after, std::unique_ptr<AVC_FRAGMENT> fragment) {
  AVC_FRAGMENT* f = fragment.release();
  linkRun(after, f, f, 1);
  return f;
}

void FragmentList::erase(AVC_FRAGMENT* fragment) {
  unlinkRun(fragment, fragment, 1);
  delete fragment;
}

AVC_FRAGMENT* FragmentList::takeChain(AVC_FRAGMENT* first, FragmentList& chain) {
  AVC_FRAGMENT* last = first;
  uint32_t count = 1;
  while (!last->chainEnd && last->next != nullptr) {
    last = last->next;
    ++count;
  }
  // unlinkRun clears last->next, so the answer is saved first.
  AVC_FRAGMENT* after = last->next;
  unlinkRun(first, last, count);
  chain.linkRun(chain.m_last, first, last, count);
  return after;
}

void FragmentList::putChainBack(AVC_FRAGMENT* after, FragmentList& chain) {
  if (chain.empty()) return;
  AVC_FRAGMENT* first = chain.m_first;
  AVC_FRAGMENT* last = chain.m_last;
  const uint32_t count = chain.m_count;
  // chain gives the records up before they are linked here; otherwise its destructor would free
  // them too.
  chain.m_first = chain.m_last = nullptr;
  chain.m_count = 0;
  if (after != nullptr) after->chainEnd = followsWhenPlaced(after, first) ? 0 : 1;
  linkRun(after, first, last, count);
  // Judged after linkRun, when last->next is the new neighbour; at the end of the list the flag is
  // set.
  last->chainEnd = last->next == nullptr || !followsWhenPlaced(last, last->next) ? 1 : 0;
}

bool isChainLast(const AVC_FRAGMENT* f) { return f->chainEnd || f->next == nullptr; }

AVC_FRAGMENT* chainLast(AVC_FRAGMENT* f) {
  while (!isChainLast(f)) f = f->next;
  return f;
}

const AVC_FRAGMENT* chainLast(const AVC_FRAGMENT* f) { return chainLast(const_cast<AVC_FRAGMENT*>(f)); }

AVC_FRAGMENT* chainFirst(AVC_FRAGMENT* f) {
  while (f->prev != nullptr && !f->prev->chainEnd) f = f->prev;
  return f;
}

bool followsWhenPlaced(const AVC_FRAGMENT* a, const AVC_FRAGMENT* b) {
  return checkJoin1(a, b) == kFollows || checkJoin2(a, b) == kFollows;
}
