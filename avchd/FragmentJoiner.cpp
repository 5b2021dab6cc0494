/*
 * Keeps fragments in one list where each chain is a run closed by a fragment with chainEnd set.
 * insertFragment files a new fragment behind its predecessor, and the link passes later lift out
 * whole chains and put them behind others. The searches and bookkeeping are virtual, so list
 * changes go through take, put and filed to keep a joiner's own records in step.
 */
#include "avchd/FragmentJoiner.h"

#include "avchd/FollowTests.h"
#include "avchd/IndexedJoiner.h"
#include "avchd/LiteralJoiner.h"

std::unique_ptr<FragmentJoiner> makeFragmentJoiner(JoinerKind kind, FragmentList& list, uint32_t bytesPerSector) {
  if (kind == JoinerKind::Literal) return std::make_unique<LiteralJoiner>(list, bytesPerSector);
  return std::make_unique<IndexedJoiner>(list, bytesPerSector);
}

void ChainLinkingJoiner::insertFragment(std::unique_ptr<AVC_FRAGMENT> fragment) {
  AVC_FRAGMENT* predecessor = lastFollowed(fragment.get(), 1);
  if (predecessor == nullptr) {
    fragment->chainEnd = 1;
    // Read before the append, which makes the new fragment the last one.
    AVC_FRAGMENT* previousLast = m_list.last();
    filed(m_list.append(std::move(fragment)), previousLast);
    return;
  }
  predecessor->chainEnd = 0;
  AVC_FRAGMENT* next = predecessor->next;
  // The new fragment now stands between predecessor and next, so whether the chain goes on must be
  // tested again from the new fragment.
  fragment->chainEnd = next != nullptr && checkJoin1(fragment.get(), next) == kFollows ? 0 : 1;
  filed(m_list.insertAfter(predecessor, std::move(fragment)), nullptr);
}

void ChainLinkingJoiner::linkChainsByFragment(bool lenient) {
  for (AVC_FRAGMENT* f = m_list.first(); f != nullptr;) {
    // Remembered so that a chain without a predecessor returns to its old place.
    AVC_FRAGMENT* before = f->prev;
    FragmentList chain;
    AVC_FRAGMENT* next = take(f, chain);
    AVC_FRAGMENT* predecessor = lastFollowed(chain.first(), 1);
    // Level 2 is tried only when level 1 finds nothing, so a strict match wins even over a later
    // level 2 match.
    if (predecessor == nullptr && lenient) predecessor = lastFollowed(chain.first(), 2);
    put(predecessor ? predecessor : before, chain);
    f = next;
  }
}

void ChainLinkingJoiner::linkChainsBySummary(int level) {
  AVC_FRAGMENT placed;
  AVC_FRAGMENT following;
  for (AVC_FRAGMENT* f = m_list.first(); f != nullptr;) {
    AVC_FRAGMENT* before = f->prev;
    FragmentList chain;
    AVC_FRAGMENT* next = take(f, chain);
    summarizeChain(chain.first(), placed, m_bytesPerSector);
    AVC_FRAGMENT* predecessor = findPredecessor(placed, level);
    if (predecessor == nullptr) {
      put(before, chain);
    } else {
      // The chain's end is decided from its last fragment and the chain that now follows it.
      AVC_FRAGMENT* last = chain.last();
      put(predecessor, chain);
      predecessor->chainEnd = 0;
      if (last->next == nullptr) {
        last->chainEnd = 1;
      } else {
        summarizeChain(last->next, following, m_bytesPerSector);
        // placed still describes the moved chain, which now takes the part of the earlier fragment
        // in the test.
        last->chainEnd = checkJoinAtLevel(level, &placed, &following) == kFollows ? 0 : 1;
        if (last->chainEnd) endSetBySummary(last);
      }
    }
    f = next;
  }
}

// Any level other than 1 or 2 gets the most lenient test.
int checkJoinAtLevel(int level, const AVC_FRAGMENT* a, const AVC_FRAGMENT* b) {
  switch (level) {
    case 1: return checkJoin1(a, b);
    case 2: return checkJoin2(a, b);
    default: return checkJoin3(a, b);
  }
}
