#include "avchd/LiteralJoiner.h"

#include "avchd/FollowTests.h"

// Walking the list from its end.
AVC_FRAGMENT* LiteralJoiner::lastFollowed(const AVC_FRAGMENT* follower, int level) {
  for (AVC_FRAGMENT* n = m_list.last(); n != nullptr; n = n->prev) {
    if (checkJoinAtLevel(level, n, follower) == kFollows) return n;
  }
  return nullptr;
}

// Each chain is taken out to be summarised and put back at its place, which sets its end flags anew.
AVC_FRAGMENT* LiteralJoiner::findPredecessor(const AVC_FRAGMENT& summary, int level) {
  AVC_FRAGMENT candidate;
  for (AVC_FRAGMENT* c = m_list.first(); c != nullptr;) {
    AVC_FRAGMENT* before = c->prev;
    FragmentList chain;
    AVC_FRAGMENT* next = m_list.takeChain(c, chain);
    summarizeChain(chain.first(), candidate, m_bytesPerSector);
    const int answer = checkJoinAtLevel(level, &candidate, &summary);
    AVC_FRAGMENT* last = chain.last();
    m_list.putChainBack(before, chain);
    if (answer == kFollows) return last;
    c = next;
  }
  return nullptr;
}

bool LiteralJoiner::joinChains1() {
  linkChainsByFragment(false);
  linkChainsBySummary(1);
  return true;
}

bool LiteralJoiner::joinChains2() {
  linkChainsByFragment(true);
  linkChainsBySummary(2);
  return true;
}

bool LiteralJoiner::joinChains3() {
  linkChainsBySummary(3);
  return true;
}
