#include "avchd/LiteralJoiner.h"

#include "avchd/FollowTests.h"

void LiteralJoiner::insertFragment(std::unique_ptr<AVC_FRAGMENT> fragment) {
  AVC_FRAGMENT* predecessor = lastFollowed(fragment.get(), 1);
  if (predecessor == nullptr) {
    fragment->chainEnd = 1;
    m_list.append(std::move(fragment));
    return;
  }
  predecessor->chainEnd = 0;
  AVC_FRAGMENT* next = predecessor->next;
  fragment->chainEnd = next != nullptr && checkJoin1(fragment.get(), next) == kFollows ? 0 : 1;
  m_list.insertAfter(predecessor, std::move(fragment));
}

// The last fragment of the list, walking from its end, that the follower may follow.
AVC_FRAGMENT* LiteralJoiner::lastFollowed(const AVC_FRAGMENT* follower, int level) const {
  for (AVC_FRAGMENT* n = m_list.last(); n != nullptr; n = n->prev) {
    if (checkJoinAtLevel(level, n, follower) == kFollows) return n;
  }
  return nullptr;
}

void LiteralJoiner::linkChainsByFragment(bool lenient) {
  for (AVC_FRAGMENT* f = m_list.first(); f != nullptr;) {
    AVC_FRAGMENT* before = f->prev;
    FragmentList chain;
    AVC_FRAGMENT* next = m_list.takeChain(f, chain);
    AVC_FRAGMENT* predecessor = lastFollowed(chain.first(), 1);
    if (predecessor == nullptr && lenient) predecessor = lastFollowed(chain.first(), 2);
    m_list.putChainBack(predecessor ? predecessor : before, chain);
    f = next;
  }
}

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

bool LiteralJoiner::linkChainsBySummary(int level) {
  AVC_FRAGMENT placed;
  AVC_FRAGMENT following;
  for (AVC_FRAGMENT* f = m_list.first(); f != nullptr;) {
    AVC_FRAGMENT* before = f->prev;
    FragmentList chain;
    AVC_FRAGMENT* next = m_list.takeChain(f, chain);
    summarizeChain(chain.first(), placed, m_bytesPerSector);
    AVC_FRAGMENT* predecessor = findPredecessor(placed, level);
    if (predecessor == nullptr) {
      m_list.putChainBack(before, chain);
    } else {
      AVC_FRAGMENT* last = chain.last();
      m_list.putChainBack(predecessor, chain);
      predecessor->chainEnd = 0;
      if (last->next == nullptr) {
        last->chainEnd = 1;
      } else {
        summarizeChain(last->next, following, m_bytesPerSector);
        last->chainEnd = checkJoinAtLevel(level, &placed, &following) == kFollows ? 0 : 1;
      }
    }
    f = next;
  }
  return true;
}

bool LiteralJoiner::joinChains1() {
  linkChainsByFragment(false);
  return linkChainsBySummary(1);
}

bool LiteralJoiner::joinChains2() {
  linkChainsByFragment(true);
  return linkChainsBySummary(2);
}

bool LiteralJoiner::joinChains3() { return linkChainsBySummary(3); }
