#include "avchd/IndexedJoiner.h"

#include <new>

#include "avchd/FollowTests.h"

IndexedJoiner::IndexedJoiner(FragmentList& list, uint32_t bytesPerSector)
    : ChainLinkingJoiner(list, bytesPerSector), m_order(list), m_unsettled(ListOrderLess{&m_order}) {
  rebuild();
}

// Index, order and unsettled chain ends from the list as it stands; no flag has been set by the
// walk's rule yet, so every chain end counts as unsettled.
void IndexedJoiner::rebuild() {
  m_unsettled.clear();
  m_byReference.clear();
  m_order.relabel();
  for (AVC_FRAGMENT* f = m_list.first(); f != nullptr; f = f->next) {
    indexFragment(f);
    if (isChainLast(f)) m_unsettled.insert(f);
  }
}

void IndexedJoiner::indexFragment(AVC_FRAGMENT* f) {
  if (const auto reference = referenceAts(*f)) m_byReference.emplace(*reference & (kAtsModulus - 1), f);
}

// Visits each fragment of the list whose reference stamp passes the level's stamp test towards the
// follower; the other tests are the visitor's.
template <typename Visit>
void IndexedJoiner::forEachCandidate(const AVC_FRAGMENT& follower, int level, Visit visit) const {
  const uint32_t first = follower.firstAts & (kAtsModulus - 1);
  const auto visitRange = [&](uint32_t low, uint32_t high) {
    for (auto it = m_byReference.lower_bound(low); it != m_byReference.end() && it->first <= high; ++it) {
      if (m_order.contains(it->second)) visit(it->second);
    }
  };
  if (level != 3) {
    for (const uint32_t step : kAtsSteps) {
      const uint32_t key = (first - step) & (kAtsModulus - 1);
      visitRange(key, key);
    }
  } else if (first >= kOneSecondAts) {
    visitRange(first - kOneSecondAts, first);
  } else {
    visitRange(0, first);
    visitRange(kAtsModulus - (kOneSecondAts - first), kAtsModulus - 1);
  }
}

AVC_FRAGMENT* IndexedJoiner::lastFollowed(const AVC_FRAGMENT* follower, int level) {
  AVC_FRAGMENT* best = nullptr;
  forEachCandidate(*follower, level, [&](AVC_FRAGMENT* n) {
    if ((best == nullptr || m_order.before(best, n)) && checkJoinAtLevel(level, n, follower) == kFollows) best = n;
  });
  return best;
}

void IndexedJoiner::filed(AVC_FRAGMENT* fragment, AVC_FRAGMENT* previousLast) {
  m_order.place(fragment, fragment);
  indexFragment(fragment);
  if (previousLast != nullptr) markUnsettled(previousLast);
  if (fragment->chainEnd) markUnsettled(fragment);
}

void IndexedJoiner::markUnsettled(AVC_FRAGMENT* f) {
  if (m_order.contains(f)) m_unsettled.insert(f);
}

// Sets the end flags of the chain ends up to limit (all when limit is null) as the literal walk
// does when it takes each chain out and puts it back at its place.
void IndexedJoiner::settleUpTo(const AVC_FRAGMENT* limit) {
  while (!m_unsettled.empty()) {
    AVC_FRAGMENT* a = *m_unsettled.begin();
    if (limit != nullptr && m_order.before(limit, a)) break;
    m_unsettled.erase(m_unsettled.begin());
    if (a->next == nullptr) {
      a->chainEnd = 1;
    } else if (a->chainEnd) {
      a->chainEnd = followsWhenPlaced(a, a->next) ? 0 : 1;
    }
  }
}

AVC_FRAGMENT* IndexedJoiner::take(AVC_FRAGMENT* first, FragmentList& chain) {
  AVC_FRAGMENT* before = first->prev;
  AVC_FRAGMENT* last = chainLast(first);
  for (AVC_FRAGMENT* f = first;; f = f->next) {
    m_unsettled.erase(f);
    if (f == last) break;
  }
  m_order.remove(first, last);
  AVC_FRAGMENT* next = m_list.takeChain(first, chain);
  if (before != nullptr) markUnsettled(before);
  return next;
}

void IndexedJoiner::put(AVC_FRAGMENT* after, FragmentList& chain) {
  AVC_FRAGMENT* first = chain.first();
  AVC_FRAGMENT* last = chain.last();
  if (after != nullptr) m_unsettled.erase(after);
  m_list.putChainBack(after, chain);
  m_order.place(first, last);
}

AVC_FRAGMENT* IndexedJoiner::findPredecessor(const AVC_FRAGMENT& summary, int level) {
  AVC_FRAGMENT candidate;
  AVC_FRAGMENT* found = nullptr;
  forEachCandidate(summary, level, [&](AVC_FRAGMENT* last) {
    if (!isChainLast(last) || (found != nullptr && m_order.before(found, last))) return;
    summarizeChain(chainFirst(last), candidate, m_bytesPerSector);
    if (checkJoinAtLevel(level, &candidate, &summary) == kFollows) found = last;
  });
  settleUpTo(found);
  return found;
}

// A pass that runs out of memory for its index ends there; the list stays consistent.
bool IndexedJoiner::runPass(bool byFragment, bool lenient, int level) {
  try {
    rebuild();
    if (byFragment) linkChainsByFragment(lenient);
    linkChainsBySummary(level);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool IndexedJoiner::joinChains1() { return runPass(true, false, 1); }
bool IndexedJoiner::joinChains2() { return runPass(true, true, 2); }
bool IndexedJoiner::joinChains3() { return runPass(false, false, 3); }
