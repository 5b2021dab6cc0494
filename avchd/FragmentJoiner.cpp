#include "avchd/FragmentJoiner.h"

#include "avchd/FollowTests.h"
#include "avchd/IndexedJoiner.h"
#include "avchd/LiteralJoiner.h"

std::unique_ptr<FragmentJoiner> makeFragmentJoiner(JoinerKind kind, FragmentList& list, uint32_t bytesPerSector) {
  if (kind == JoinerKind::Literal) return std::make_unique<LiteralJoiner>(list, bytesPerSector);
  return std::make_unique<IndexedJoiner>(list, bytesPerSector);
}

int checkJoinAtLevel(int level, const AVC_FRAGMENT* a, const AVC_FRAGMENT* b) {
  switch (level) {
    case 1: return checkJoin1(a, b);
    case 2: return checkJoin2(a, b);
    default: return checkJoin3(a, b);
  }
}
