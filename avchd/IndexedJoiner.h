#pragma once
// The joining with candidates looked up instead of tried one by one: every fragment is indexed by
// the stamp its follower's first packet is measured from, so a fragment or chain finds the few
// fragments it may follow by its own first stamp. Gives the same list as LiteralJoiner, including
// the end flags that the literal walk sets again on the chains it passes.
#include <cstdint>
#include <map>
#include <set>

#include "avchd/FragmentJoiner.h"
#include "avchd/ListOrder.h"

class IndexedJoiner final : public ChainLinkingJoiner {
 public:
  IndexedJoiner(FragmentList& list, uint32_t bytesPerSector);

  bool joinChains1() override;
  bool joinChains2() override;
  bool joinChains3() override;

 private:
  struct ListOrderLess {
    const ListOrder* order;
    bool operator()(const AVC_FRAGMENT* a, const AVC_FRAGMENT* b) const { return order->before(a, b); }
  };

  void rebuild();
  void indexFragment(AVC_FRAGMENT* f);
  template <typename Visit>
  void forEachCandidate(const AVC_FRAGMENT& follower, int level, Visit visit) const;
  AVC_FRAGMENT* lastFollowed(const AVC_FRAGMENT* follower, int level) override;
  AVC_FRAGMENT* findPredecessor(const AVC_FRAGMENT& summary, int level) override;
  AVC_FRAGMENT* take(AVC_FRAGMENT* first, FragmentList& chain) override;
  void put(AVC_FRAGMENT* after, FragmentList& chain) override;
  void filed(AVC_FRAGMENT* fragment, AVC_FRAGMENT* previousLast) override;
  void endSetBySummary(AVC_FRAGMENT* last) override { markUnsettled(last); }

  void markUnsettled(AVC_FRAGMENT* f);
  void settleUpTo(const AVC_FRAGMENT* limit);
  bool runPass(bool byFragment, bool lenient, int level);

  ListOrder m_order;
  std::multimap<uint32_t, AVC_FRAGMENT*> m_byReference;
  // Chain ends whose end flag the literal walk would set anew when it passes them.
  std::set<AVC_FRAGMENT*, ListOrderLess> m_unsettled;
};
