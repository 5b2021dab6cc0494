#pragma once
// The joining as the passes describe it, candidate by candidate: the reference for the indexed
// joiner. Linking chains is quadratic in the number of chains.
#include "avchd/FragmentJoiner.h"

class LiteralJoiner final : public ChainLinkingJoiner {
 public:
  LiteralJoiner(FragmentList& list, uint32_t bytesPerSector) : ChainLinkingJoiner(list, bytesPerSector) {}

  bool joinChains1() override;
  bool joinChains2() override;
  bool joinChains3() override;

  AVC_FRAGMENT* findPredecessor(const AVC_FRAGMENT& summary, int level) override;

 private:
  AVC_FRAGMENT* lastFollowed(const AVC_FRAGMENT* follower, int level) override;
};
