#pragma once
// Whether one fragment (or the summary of a chain) may directly follow another in the same
// recording. Each test answers kFollows, kCannotFollow or kUndecided; the three join levels chain
// them from strict to lenient.
#include <cstdint>
#include <optional>

struct AVC_FRAGMENT;

enum FollowAnswer : int { kUndecided = 0, kFollows = 1, kCannotFollow = 2 };

inline constexpr uint32_t kAtsSteps[] = {2256, 1692, 1451};  // the stamp steps of the recording rates
inline constexpr uint32_t kOneSecondAts = 27000000;

// The stamp a follower's first whole packet is measured from: that of a's straddling packet when a
// ends inside one, else a's last stamp; none when a's tail does not begin a valid packet.
std::optional<uint32_t> referenceAts(const AVC_FRAGMENT& a);

bool junctionFits(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b);
int atsStepTest(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b, uint32_t step, bool exact);
int anyExactAtsStep(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b);
int recordingTimeTest(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b);
int decodeTimeWindowTest(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b, uint32_t window);
int continuityTest(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b);
int pesLengthTest(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b);

int checkJoin1(const AVC_FRAGMENT* a, const AVC_FRAGMENT* b);
int checkJoin2(const AVC_FRAGMENT* a, const AVC_FRAGMENT* b);
int checkJoin3(const AVC_FRAGMENT* a, const AVC_FRAGMENT* b);
