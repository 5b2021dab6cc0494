/*
 * Walks a stream file packet by packet and fills a ClipEntry with what the database needs.
 * analyzePacket takes the recording rate from the arrival times and the stream list from the
 * program map, and hands video packets to the base-view or dependent-view parser. After the last
 * packet the presentation times are computed and the format limits checked. A 0 from a step
 * rejects the file, while a read error is thrown. The parsers and the last arrival time are shared
 * state, so one object can analyse just one file at a time.
 */
#include "avchd/DatabaseElement.h"

#include <iterator>
#include <memory>
#include <vector>

#include "avchd/EpMap.h"
#include "avchd/FormatLimits.h"
#include "avchd/ProgramMapTable.h"
#include "common/QzException.h"
#include "platform/LastError.h"
#include "platform/FileHandle.h"

using namespace avchd;

namespace {

// A 188-byte transport packet behind its four-byte arrival time stamp.
constexpr size_t kPacket = 192;
constexpr size_t kBlock = 32 * kPacket;
constexpr uint32_t kAtsMask = 0x3FFFFFFF;
constexpr uint64_t kPts33 = 0x1FFFFFFFF;
constexpr uint64_t kNoTime = Mpeg4Avc::kNoTime;

bool isInteractiveGraphicsPid(uint16_t pid) { return pid == 0x1400 || pid == 0x1401; }

}  // namespace

int DatabaseElement::analyze(const std::string& path, ClipEntry* clip) {
  // Clears what the previous file left behind; an old arrival time or access unit would otherwise
  // leak into this clip.
  cancel = 0;
  m_lastAts = kNoAts;
  m_baseView.reset();
  m_dependentView.reset();

  const std::unique_ptr<platform::FileHandle> file = platform::FileHandle::openExisting(path, false);
  // A file that cannot be opened is merely rejected, so the rebuild goes on with the others.
  if (!file) return 0;
  clip->sourcePath = path;

  std::vector<uint8_t> block(kBlock);
  uint32_t packetNumber = 0;
  for (uint64_t position = 0;; position += block.size()) {
    uint32_t bytes = 0;
    if (!file->readAt(position, block.data(), static_cast<uint32_t>(block.size()), bytes))
      QZ_THROW(platform::lastError(), 64);
    for (size_t offset = 0; offset < bytes; offset += kPacket) {
      if (!analyzePacket(block.data() + offset, bytes - offset, packetNumber, *clip)) return 0;
      ++packetNumber;
    }
    // A block that was not filled marks the end of the file; its last packet may be partial, which
    // analyzePacket is told through available.
    if (bytes < block.size()) break;
  }

  ST_CLIP_INFORMATION_FILE& info = clip->info;
  // An access unit is otherwise closed by the start of the next one, so the last unit has to be
  // closed here, before its times are read.
  m_baseView.endAccessUnit(*clip);
  if (info.hasDependentView()) m_dependentView.endAccessUnit(*clip);
  if (!computePresentationTimes(info)) return 0;
  info.numberOfSourcePackets.value = packetNumber;
  return checkLimits(*clip);
}

int DatabaseElement::analyzePacket(const uint8_t* packet, size_t available, uint32_t packetNumber, ClipEntry& clip) {
  ST_CLIP_INFORMATION_FILE& info = clip.info;
  if (cancel.load(std::memory_order_relaxed)) return 0;
  // 0x47 is the transport sync byte, which follows the arrival time stamp.
  if (available >= 8 && packet[4] != 0x47) return 0;
  if (!updateRecordingRate(available, packet, info)) return 0;
  if (available < 8) return 0;  // a part-packet at the end needs its transport header
  // The PID is 13 bits wide: bytes 0x50 0x11 give PID 0x1011 with the payload start flag set.
  const auto pid = static_cast<uint16_t>((packet[5] & 0x1F) << 8 | packet[6]);
  const bool pusi = packet[5] & 0x40;

  if (pid == kPidProgramMap) {
    // Once a program map has supplied streams, later ones are skipped.
    if (info.streams.empty() && !parsePmtSection(packet, available, info)) return 0;
  } else if (pid == kPidBaseView) {
    if (pusi) {
      // The previous unit must be closed before the new time stamp replaces its own.
      m_baseView.endAccessUnit(clip);
      const uint64_t pts = readPts(available, packet);
      if (pts == kNoTime) return 0;
      m_baseView.setAccessUnitPts(pts);
    }
    return m_baseView.parseBaseViewPacket(pusi, cancel, packetNumber, packet, available, clip);
  } else if (pid == kPidDependentView) {
    // The map is made at the first dependent-view packet, and checkLimits later refuses the clip
    // if it stayed empty.
    if (info.extension.mvcEpMaps.empty()) info.extension.mvcEpMaps.push_back({{kPidDependentView}, {}, {}});
    if (pusi) {
      m_dependentView.endAccessUnit(clip);
      const uint64_t pts = readPts(available, packet);
      if (pts == kNoTime) return 0;
      m_dependentView.setAccessUnitPts(pts);
    }
    if (available < kPacket) return 0;
    return m_dependentView.parseDependentViewPacket(pusi, cancel, packetNumber, packet, available, clip);
  } else if (isInteractiveGraphicsPid(pid)) {
    // A packet of interactive graphics rejects the whole file.
    return 0;
  }
  return 1;
}

bool DatabaseElement::updateRecordingRate(size_t available, const uint8_t* packet, ST_CLIP_INFORMATION_FILE& info) {
  if (available < 4) return false;
  const uint32_t ats = (uint32_t{packet[0]} << 24 | uint32_t{packet[1]} << 16 | uint32_t{packet[2]} << 8 | packet[3]) &
                       kAtsMask;
  if (m_lastAts != kNoAts) {
    if (ats == m_lastAts) return false;
    // The mask carries the difference over the 30-bit wrap: from 0x3FFFFFFF to 1 is a step of 2.
    const uint32_t step = (ats - m_lastAts) & kAtsMask;
    // A step of 1 would give 5,076,000,000, more than the 32-bit rate can hold; a step of 2 still
    // fits.
    if (step < 2) return false;
    constexpr uint64_t kBytesTicks = 188ull * 27000000;  // 188 bytes per packet at 27 MHz
    // Rounds up to a multiple of 10000: a step of 1500 gives 3,384,000 and then 3,390,000. The
    // highest rate between two neighbouring packets is the one kept.
    const uint64_t rate = (kBytesTicks / step + 9999) / 10000 * 10000;
    if (rate > info.tsRecordingRate.value) info.tsRecordingRate.value = static_cast<uint32_t>(rate);
  }
  m_lastAts = ats;
  return true;
}

uint64_t DatabaseElement::readPts(size_t available, const uint8_t* packet) {
  if (available < kPacket) return kNoTime;
  const size_t adaptation = adaptationLength(packet);
  // The PES header up to the PTS must lie within the packet.
  if (adaptation > 184 || adaptation + 22 > kPacket) return kNoTime;
  // The PES header begins at byte 8 plus the adaptation length; its PTS flag lies 7 bytes in and
  // the PTS itself 9 bytes in.
  if (!(packet[adaptation + 15] & 0x80)) return kNoTime;
  const uint8_t* p = packet + adaptation + 17;
  // Joins 3, 8, 7, 8 and 7 bits around the marker bits into 33. The bytes 21 00 05 BF 21 give
  // 90000, one second.
  return (uint64_t{p[0]} >> 1 & 7) << 30 | uint64_t{p[1]} << 22 | (uint64_t{p[2]} >> 1) << 15 | uint64_t{p[3]} << 7 |
         p[4] >> 1;
}

uint32_t DatabaseElement::getFrameDuration(const ST_CLIP_INFORMATION_FILE& info) {
  // Frame durations in 90 kHz ticks, indexed by frame-rate code: code 3 is 25 frames a second, so
  // 90000 / 25 = 3600. Codes without an entry give 0.
  static constexpr uint32_t kTicks[] = {0, 3753, 3750, 3600, 3003, 0, 1800, 1501};
  for (const ST_STREAM_CODING_INFO& stream : info.streams) {
    if (stream.streamCodingType.getByte() != kCodingH264) continue;
    const uint8_t rate = stream.frameRate.getByte();
    return rate < std::size(kTicks) ? kTicks[rate] : 0;
  }
  return 0;
}

bool DatabaseElement::computePresentationTimes(ST_CLIP_INFORMATION_FILE& info) const {
  const uint64_t duration = getFrameDuration(info);
  uint64_t end = m_baseView.largestPts();
  if (end == kNoTime) return false;
  const uint64_t dependentEnd = m_dependentView.largestPts();
  // The clip ends with the view that stops first, so that both have pictures up to the end.
  if (dependentEnd != kNoTime && dependentEnd < end) end = dependentEnd;
  // The end includes the last frame's duration: 90000 + 3600 becomes 46800 in 45 kHz units.
  // Masking to 33 bits makes the half fit into 32.
  info.presentationEndTime.value = static_cast<uint32_t>(((end + duration) & kPts33) / 2);

  const uint64_t firstI = m_baseView.firstIPts();
  const uint64_t leading = m_baseView.firstType2Pts();
  if (m_baseView.firstIIdr() && leading != kNoTime && leading < firstI)
    info.presentationStartTime.value = static_cast<uint32_t>(leading / 2);
  else if (firstI == kNoTime)
    return false;
  else
    info.presentationStartTime.value = static_cast<uint32_t>(firstI / 2);
  // An empty or backward range is refused, which includes a clip whose time stamps wrap between
  // start and end.
  return info.presentationStartTime.value < info.presentationEndTime.value;
}

int DatabaseElement::checkLimits(ClipEntry& clip) const {
  ST_CLIP_INFORMATION_FILE& info = clip.info;
  const ST_CLIP_EXTENSION_DATA& extension = info.extension;
  if (info.numberOfSourcePackets.value == 0 || info.presentationEndTime.value == 0) return 0;
  if (info.streams.empty() || info.streams.size() > kMaxStreams) return 0;
  size_t coarse = info.epCoarse.size();
  size_t fine = info.epFine.size();
  if (coarse == 0 || coarse > kMaxCoarseEntries || fine == 0 || fine > kMaxFineEntries) return 0;
  if (!extension.mvcEpMaps.empty()) {
    const ST_EP_MAP_STREAM& dependent = extension.mvcEpMaps.front();
    if (dependent.coarse.empty() || dependent.fine.empty()) return 0;
    // Both views count against one limit, as in PlayListGrouping, so an accepted clip fits into a
    // playlist by itself.
    coarse += dependent.coarse.size();
    fine += dependent.fine.size();
    if (coarse > kMaxCoarseEntries || fine > kMaxFineEntries) return 0;
  }
  if (!isResolutionCode(extension.resolutionCode.value)) return 0;
  // The writers allow the dependent view fewer codes, and a 3D clip keeps only the entry points both
  // views share: a clip outside that would stop the whole rebuild.
  if (info.hasDependentView()) {
    const ST_MVC_STREAM_CODING_INFO& view = extension.mvcStreams.front();
    if (!isDependentVideoFormat(view.videoFormat.getByte()) || !isDependentFrameRate(view.frameRate.getByte()) ||
        !isDependentAspectRatio(view.aspectRatio.getByte()))
      return 0;
    // Pruning later must leave at least one entry point, so a clip that would end up with none is
    // refused now.
    if (prunedBaseViewEntryCount(info) == 0) return 0;
  }
  for (ST_STREAM_CODING_INFO& stream : info.streams) {
    if (stream.pid.value != kPidBaseView) continue;
    // The caption flag comes from the parser's pass over the packets, so it is filled in here,
    // after the last one.
    stream.ccFlag = m_baseView.closedCaption() ? 1 : 0;
    break;
  }
  return 1;
}
