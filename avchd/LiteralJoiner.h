#pragma once
// The joining as the passes describe it, candidate by candidate: the reference for the indexed
// joiner. Linking chains is quadratic in the number of chains.
#include "avchd/FragmentJoiner.h"

class LiteralJoiner final : public FragmentJoiner {
 public:
  LiteralJoiner(FragmentList& list, uint32_t bytesPerSector) : m_list(list), m_bytesPerSector(bytesPerSector) {}

  void insertFragment(std::unique_ptr<AVC_FRAGMENT> fragment) override;
  bool joinChains1() override;
  bool joinChains2() override;
  bool joinChains3() override;

  // The last fragment of the first chain that the summarised chain may follow at the level.
  AVC_FRAGMENT* findPredecessor(const AVC_FRAGMENT& summary, int level);

 private:
  AVC_FRAGMENT* lastFollowed(const AVC_FRAGMENT* follower, int level) const;
  void linkChainsByFragment(bool lenient);
  bool linkChainsBySummary(int level);

  FragmentList& m_list;
  uint32_t m_bytesPerSector;
};
