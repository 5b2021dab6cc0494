#pragma once
// Files each fragment the scan finds behind the fragment it can follow, and afterwards links whole
// chains behind other chains in three passes of decreasing strictness. Two implementations give the
// same list: the literal one, which tests every candidate, and the indexed one, which looks the
// candidates up by the arrival stamp a follower must have.
#include <cstdint>
#include <memory>

#include "avchd/FragmentList.h"

class FragmentJoiner {
 public:
  virtual ~FragmentJoiner() = default;

  virtual void insertFragment(std::unique_ptr<AVC_FRAGMENT> fragment) = 0;
  // Each answers false only when a work record cannot be had; the list then keeps what was done.
  virtual bool joinChains1() = 0;
  virtual bool joinChains2() = 0;
  virtual bool joinChains3() = 0;
};

// The passes both joiners share: filing, linking chains by their first fragment (phase A) and by
// their summaries (phase B). The joiners differ only in how a predecessor is found and in the
// bookkeeping they keep around the list's chain operations.
class ChainLinkingJoiner : public FragmentJoiner {
 public:
  void insertFragment(std::unique_ptr<AVC_FRAGMENT> fragment) override;

 protected:
  ChainLinkingJoiner(FragmentList& list, uint32_t bytesPerSector) : m_list(list), m_bytesPerSector(bytesPerSector) {}

  // Each chain, in list order, placed behind the last fragment its first fragment may follow.
  void linkChainsByFragment(bool lenient);
  // Each chain, in list order, placed behind the first chain whose summary it may follow at the level.
  void linkChainsBySummary(int level);

  // The last fragment of the list that the follower may follow at the level.
  virtual AVC_FRAGMENT* lastFollowed(const AVC_FRAGMENT* follower, int level) = 0;
  // The last fragment of the first chain that the summarised chain may follow at the level.
  virtual AVC_FRAGMENT* findPredecessor(const AVC_FRAGMENT& summary, int level) = 0;
  virtual AVC_FRAGMENT* take(AVC_FRAGMENT* first, FragmentList& chain) { return m_list.takeChain(first, chain); }
  virtual void put(AVC_FRAGMENT* after, FragmentList& chain) { m_list.putChainBack(after, chain); }
  // A fragment filed into the list (behind previousLast when it was appended without predecessor).
  virtual void filed(AVC_FRAGMENT* /*fragment*/, AVC_FRAGMENT* /*previousLast*/) {}
  // A chain end whose flag a summary test set, where the flag rule of placing may not agree.
  virtual void endSetBySummary(AVC_FRAGMENT* /*last*/) {}

  FragmentList& m_list;
  uint32_t m_bytesPerSector;
};

enum class JoinerKind { Literal, Indexed };

std::unique_ptr<FragmentJoiner> makeFragmentJoiner(JoinerKind kind, FragmentList& list, uint32_t bytesPerSector);

// The follow test of a join level, 1 to 3.
int checkJoinAtLevel(int level, const AVC_FRAGMENT* a, const AVC_FRAGMENT* b);
