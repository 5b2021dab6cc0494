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

enum class JoinerKind { Literal, Indexed };

std::unique_ptr<FragmentJoiner> makeFragmentJoiner(JoinerKind kind, FragmentList& list, uint32_t bytesPerSector);

// The follow test of a join level, 1 to 3.
int checkJoinAtLevel(int level, const AVC_FRAGMENT* a, const AVC_FRAGMENT* b);
