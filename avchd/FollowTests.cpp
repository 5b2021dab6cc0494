/*
 * Decides from the edge data of two fragments whether the second can continue the first. The
 * separate tests compare arrival stamps, recording times, decode times, continuity counters and
 * PES byte counts, and checkJoin runs them in turn until one rules the join out. A packet cut in
 * two by the boundary belongs to neither fragment's totals, so the tests bring it in themselves
 * where it matters. An undecided answer means there was nothing to compare; the join level decides
 * whether that is enough.
 */
#include "avchd/FollowTests.h"

#include "avchd/AvcFragment.h"

namespace {

constexpr int64_t kOneSecond = 1;
constexpr uint32_t kSubtitleWindow = 54000;

// The straddling packet between a and b where their edges are not both empty: it must be whole and
// valid. Answers false when it is not; packet stays empty when both edges are empty.
bool junctionPacket(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b, std::optional<SourcePacketBytes>& packet,
                    E_AVC_PACKET_CLASS& cls) {
  // Stays invalid when there is no straddling packet, so callers look at the packet before they
  // use the class.
  cls = AVC_PACKET_INVALID;
  if (a.tailLength == 0 && b.leadLength == 0) return true;
  packet = straddlingPacket(a, b);
  if (!packet) return false;
  cls = classifyPacket(packet->data());
  return cls != AVC_PACKET_INVALID;
}

}  // namespace

std::optional<uint32_t> referenceAts(const AVC_FRAGMENT& a) {
  if (a.tailLength == 0) return a.lastAts;
  // The cut packet comes after a's last whole one, so its stamp is the nearer reference, but only
  // if its beginning is recognisable.
  if (tailPacketClass(a) == AVC_PACKET_INVALID) return std::nullopt;
  return packetAts(a.tail);
}

bool junctionFits(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b) {
  const uint32_t bytes = a.tailLength + b.leadLength;
  // Either both edges are clean or the two pieces make exactly one packet; a piece on one side
  // alone passes only if it is that long.
  return bytes == 0 || bytes == kSourcePacketSize;
}

int atsStepTest(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b, uint32_t step, bool exact) {
  const auto reference = referenceAts(a);
  if (!reference) return kCannotFollow;
  const uint32_t d = atsDifference(*reference, b.firstAts);
  return (exact ? d == step : d <= step) ? kFollows : kCannotFollow;
}

int anyExactAtsStep(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b) {
  for (const uint32_t step : kAtsSteps) {
    if (atsStepTest(a, b, step, true) == kFollows) return kFollows;
  }
  return kCannotFollow;
}

int recordingTimeTest(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b) {
  // A 0 on either side stands for no recording time, which neither supports nor refutes the join.
  if (a.mdpmLast == 0 || b.mdpmFirst == 0) return kUndecided;
  // Only a jump ahead is refused: after 100, a time of 101 passes and 102 does not.
  return b.mdpmFirst <= a.mdpmLast + kOneSecond ? kFollows : kCannotFollow;
}

int decodeTimeWindowTest(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b, uint32_t window) {
  std::optional<SourcePacketBytes> packet;
  E_AVC_PACKET_CLASS cls;
  if (!junctionPacket(a, b, packet, cls)) return kCannotFollow;
  // Works on a copy, so that the straddling packet's time can replace a's last one for its class.
  ClassTimes last = a.lastTs;
  if (packet) {
    const int ts = tsIndex(cls);
    if (const auto time = packetDecodeTime(cls, packet->data()); ts >= 0 && time) last.set(ts, *time);
  }
  bool compared = false;
  for (int i = 0; i < kTsClasses; ++i) {
    if (!last.has(i) || !b.firstTs.has(i)) continue;
    compared = true;
    // The index counts from the video class. Subtitle classes keep their own window whatever the
    // caller passes.
    const uint32_t limit = i >= AVC_PACKET_SUBTITLE_1 - AVC_PACKET_VIDEO ? kSubtitleWindow : window;
    const uint32_t from = last.value[i];
    const uint32_t to = b.firstTs.value[i];
    // The order check comes first because the unsigned difference would wrap for a time that runs
    // backwards. Equal times pass.
    if (to < from || to - from > limit) return kCannotFollow;
  }
  return compared ? kFollows : kUndecided;
}

int continuityTest(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b) {
  int8_t last[kCcClasses];
  for (int i = 0; i < kCcClasses; ++i) last[i] = a.lastCc[i];
  if (a.tailLength != 0) {
    const E_AVC_PACKET_CLASS cls = tailPacketClass(a);
    if (cls == AVC_PACKET_INVALID) return kCannotFollow;
    // The counter is read from a's piece alone, so b's lead is not needed here.
    if (const int cc = ccIndex(cls); cc >= 0) last[cc] = static_cast<int8_t>(packetCc(a.tail));
  }
  bool compared = false;
  for (int i = 0; i < kCcClasses; ++i) {
    if (last[i] == -1 || b.firstCc[i] == -1) continue;
    compared = true;
    // The counter has 4 bits, so 0 must follow 15. One class out of step refuses the join even if
    // the others fit.
    if (b.firstCc[i] != (last[i] + 1) % 16) return kCannotFollow;
  }
  return compared ? kFollows : kUndecided;
}

// Checks that a PES packet left open at the end of a is completed by the bytes b starts with. If a
// declares 5000 bytes and has seen 3000, b must lead with 2000.
int pesLengthTest(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b) {
  std::optional<SourcePacketBytes> packet;
  E_AVC_PACKET_CLASS cls;
  if (!junctionPacket(a, b, packet, cls)) return kCannotFollow;
  bool compared = false;
  for (int i = 0; i < kPesClasses; ++i) {
    int64_t declared = a.lastPesLength[i];
    int64_t seen = a.lastPesBytes[i];
    if (packet && pesIndex(cls) == i) {
      // A PES packet that starts inside the straddling packet replaces the one a had open, so the
      // count starts again from 0. The straddling payload is then added in both cases.
      if (packetPusi(packet->data())) {
        const auto length = pesPacketLength(cls, packet->data());
        declared = length ? *length : -1;
        seen = 0;
      }
      seen += pesPayloadBytes(cls, packet->data());
    }
    // Passes over a class with no usable declared length, with equal lead and last counts in b, or
    // with a packet already complete at the boundary.
    if (declared == 0 || declared == -1 || b.leadPesBytes[i] == b.lastPesBytes[i] || declared == seen) continue;
    compared = true;
    if (declared != seen + b.leadPesBytes[i]) return kCannotFollow;
  }
  return compared ? kFollows : kUndecided;
}

namespace {

struct LevelRules {
  bool exactAts;
  bool recordingTimeRequired;  // the recording time must be 1, not merely not 2
  // Largest decode-time advance for the classes that are not subtitles.
  uint32_t window;
  bool decodedRequired;  // the decode-time window and the continuity must be 1, not merely not 2
};

// Applies one level's rules to a pair, and a null on either side means no join. The PES test can
// only refuse, as its undecided answer passes at each level.
int checkJoin(const AVC_FRAGMENT* a, const AVC_FRAGMENT* b, const LevelRules& rules) {
  if (a == nullptr || b == nullptr) return kCannotFollow;
  if (!junctionFits(*a, *b)) return kCannotFollow;
  const int ats = rules.exactAts ? anyExactAtsStep(*a, *b) : atsStepTest(*a, *b, kOneSecondAts, false);
  if (ats != kFollows) return kCannotFollow;
  const int time = recordingTimeTest(*a, *b);
  if (rules.recordingTimeRequired ? time != kFollows : time == kCannotFollow) return kCannotFollow;
  const int window = decodeTimeWindowTest(*a, *b, rules.window);
  if (rules.decodedRequired ? window != kFollows : window == kCannotFollow) return kCannotFollow;
  const int continuity = continuityTest(*a, *b);
  if (rules.decodedRequired ? continuity != kFollows : continuity == kCannotFollow) return kCannotFollow;
  if (pesLengthTest(*a, *b) == kCannotFollow) return kCannotFollow;
  return kFollows;
}

}  // namespace

// Level 1 wants an exact stamp step and a matching recording time, and in return allows a wide
// decode-time window and undecided stream tests. Level 2 lets the recording time be undecided but
// demands decode times within 3600 and continuing counters. Level 3 differs from level 2 only in
// the stamp, which may advance by up to kOneSecondAts: a step of 5000 passes here alone.
int checkJoin1(const AVC_FRAGMENT* a, const AVC_FRAGMENT* b) { return checkJoin(a, b, {true, true, 90000, false}); }
int checkJoin2(const AVC_FRAGMENT* a, const AVC_FRAGMENT* b) { return checkJoin(a, b, {true, false, 3600, true}); }
int checkJoin3(const AVC_FRAGMENT* a, const AVC_FRAGMENT* b) { return checkJoin(a, b, {false, false, 3600, true}); }
