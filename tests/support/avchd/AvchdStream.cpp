/*
 * Makes a stream in three steps: ffmpeg writes a raw file into a temporary folder, PostProcessor
 * rewrites its packets, and the result goes to the wanted path. The post-processor turns the input
 * into slots in ffmpeg's order while gathering the video PES data, then edits and repacketizes
 * each PES, fills the slots and restamps the result. Stamping comes last because arrival stamps
 * and PCR values follow from final packet positions. In front of this sits a file cache keyed by
 * the options, with a map of the paths already known to the process.
 */
#include "tests/support/avchd/AvchdStream.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/avchd/TsPackets.h"

namespace testsupport {

namespace {

constexpr uint16_t kPidSdt = 0x0011;
// 32 packets of 192 bytes; assemble() pads the stream with null packets to a multiple of it.
constexpr uint32_t kAlignedUnit = 6144;
// The mux rate counts 188 of a packet's 192 bytes, leaving out the 4-byte arrival stamp.
constexpr uint64_t kTransportPacketBits = 188 * 8;
constexpr uint64_t kClockHz = 27000000;

std::vector<Packet> readPackets(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The division drops an incomplete packet at the end: 400 bytes give 2 packets.
  std::vector<Packet> packets(bytes.size() / 192);
  for (size_t i = 0; i < packets.size(); ++i) std::memcpy(packets[i].data(), bytes.data() + i * 192, 192);
  return packets;
}

// Indexes include the 4-byte arrival stamp: p[4] is the sync byte, and p[5] and p[7] are bytes 1
// and 3 of the transport header.
bool hasAdaptation(const Packet& p) { return (p[7] & 0x20) != 0; }
bool hasPayload(const Packet& p) { return (p[7] & 0x10) != 0; }
bool pusi(const Packet& p) { return (p[5] & 0x40) != 0; }

// The 27 MHz PCR of a packet's adaptation field, when it carries one.
std::optional<uint64_t> pcrOf(const Packet& p) {
  // The field needs at least 7 bytes, one of flags and six of PCR, and the PCR flag 0x10.
  if (!hasAdaptation(p) || p[8] < 7 || (p[9] & 0x10) == 0) return std::nullopt;
  const uint64_t base = static_cast<uint64_t>(p[10]) << 25 | p[11] << 17 | p[12] << 9 | p[13] << 1 | p[14] >> 7;
  const uint64_t extension = static_cast<uint64_t>(p[14] & 1) << 8 | p[15];
  // The base counts 90 kHz ticks and the extension the 27 MHz ticks between them: base 2 and
  // extension 5 make 605.
  return base * 300 + extension;
}

Bytes payloadOf(const Packet& p) {
  if (!hasPayload(p)) return {};
  // The payload follows the header, or the length byte and the adaptation field: a field of 7
  // bytes puts it at 16.
  const size_t start = hasAdaptation(p) ? 9 + p[8] : 8;
  return start < 192 ? Bytes(p.begin() + static_cast<long>(start), p.end()) : Bytes{};
}

Packet pcrPacket(uint64_t pcr) {
  // The reverse of pcrOf, with the base wrapped to its 33 bits: 605 splits into 2 and 5. The 0x7E
  // below sets the six reserved bits between base and extension.
  const uint64_t base = pcr / 300 & ((uint64_t{1} << 33) - 1);
  const uint64_t extension = pcr % 300;
  Bytes field = {0x10,
                 static_cast<uint8_t>(base >> 25),
                 static_cast<uint8_t>(base >> 17),
                 static_cast<uint8_t>(base >> 9),
                 static_cast<uint8_t>(base >> 1),
                 static_cast<uint8_t>((base & 1) << 7 | 0x7E | extension >> 8),
                 static_cast<uint8_t>(extension)};
  return makePacket({.pid = kPidPcr, .adaptation = field, .adaptationOnly = true});
}

uint64_t ptsOf(const Bytes& pes) {
  // The PTS lies in five bytes behind the 9 fixed header bytes, with marker bits that the shifts
  // drop. The caller must pass at least 14 bytes of a PES that carries a PTS.
  const uint8_t* p = pes.data() + 9;
  return static_cast<uint64_t>(p[0] >> 1 & 7) << 30 | p[1] << 22 | (p[2] >> 1) << 15 | p[3] << 7 | p[4] >> 1;
}

// Where the next NAL unit's start code begins at or after from (with the leading zero of a 4-byte
// one); the end when none follows.
size_t nextStartCode(const Bytes& pes, size_t from) {
  for (size_t i = from; i + 3 <= pes.size(); ++i) {
    // For 00 00 00 01 at 20 the match comes at 21 and the answer is 20. A zero before from is not
    // taken in, as it lies outside the searched range.
    if (pes[i] == 0 && pes[i + 1] == 0 && pes[i + 2] == 1) return i > from && pes[i - 1] == 0 ? i - 1 : i;
  }
  return pes.size();
}

// Where a camera writes its SEI messages when the PES begins an I picture: behind the access unit
// delimiter and the parameter sets that follow it, so that the delimiter is still followed by the
// sequence parameter set, as an entry point needs.
std::optional<size_t> afterIPictureHeaders(const Bytes& pes) {
  if (pes.size() < 9) return std::nullopt;
  // Byte 8 holds the length of the optional header: with 5 bytes of it the elementary stream
  // begins at 14.
  const size_t es = 9 + pes[8];
  // NAL type 9 is the access unit delimiter, looked for only near the start of the elementary
  // stream.
  for (size_t i = es; i + 4 < pes.size() && i < es + 16; ++i) {
    if (pes[i] == 0 && pes[i + 1] == 0 && pes[i + 2] == 1 && (pes[i + 3] & 0x1F) == 9) {
      if (pes[i + 4] >> 5 != 0) return std::nullopt;
      size_t at = nextStartCode(pes, i + 5);
      // Steps over sequence (7) and picture (8) parameter sets and stops at the first other NAL
      // unit. When none follows, the answer is the end of the data.
      while (at + 4 < pes.size()) {
        const size_t header = at + (pes[at + 2] == 0 ? 4 : 3);
        const int type = pes[header] & 0x1F;
        if (type != 7 && type != 8) break;
        at = nextStartCode(pes, header + 1);
      }
      return at;
    }
  }
  return std::nullopt;
}

CalendarTime advance(const CalendarTime& start, int64_t seconds) {
  std::tm parts{};
  parts.tm_year = start.year - 1900;
  parts.tm_mon = start.month - 1;
  parts.tm_mday = start.day;
  parts.tm_hour = start.hour;
  parts.tm_min = start.minute;
  parts.tm_sec = start.second;
  // timegm reads the time as UTC, so no daylight saving change interferes, and carries run through
  // to the date: 23:59:50 plus 15 seconds is 00:00:05 on the next day.
  const std::time_t at = timegm(&parts) + seconds;
  gmtime_r(&at, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

// One video PES as ffmpeg wrote it: its bytes and how many packets carried it.
struct VideoPes {
  Bytes data;
  // The number of Video slots that point to this PES, with pieces from 0 to one less.
  size_t originalPackets = 0;
  // The packets made anew from the edited data; there may be more or fewer than originalPackets.
  std::vector<Packet> packets;
};

std::vector<Packet> packetize(const Bytes& data, bool keyFrame, uint8_t& cc) {
  std::vector<Packet> packets;
  size_t at = 0;
  bool first = true;
  while (at < data.size()) {
    // The counter is the caller's and runs on from one PES to the next, since continuity holds for
    // the whole PID.
    PacketFields fields{.pid = kPidVideo, .pusi = first, .cc = cc++};
    if (first && keyFrame) fields.adaptation = Bytes{0x40};  // random access indicator
    // The first packet of a key frame has less room, because its adaptation field takes some.
    const size_t room = payloadRoom(fields.adaptation);
    const Bytes chunk(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(std::min(data.size(), at + room)));
    packets.push_back(makePacket(fields, chunk));
    at += chunk.size();
    first = false;
  }
  return packets;
}

// What the rewritten stream holds at one place of ffmpeg's packet order.
struct Slot {
  enum Kind { Copy, Pcr, Video } kind;
  Packet packet{};
  uint64_t pcr = 0;
  bool inserted = false;  // a PCR taken out of a packet that also carried payload
  // Index into m_pes, and below it the index of the packet within that PES; used by Video slots
  // only.
  size_t pes = 0;
  size_t piece = 0;
};

class PostProcessor {
 public:
  explicit PostProcessor(const AvchdStreamOptions& options) : m_options(options) {}

  // An object serves for one run: the slots, PES and PCR positions gather in members that are not
  // cleared.
  std::vector<Packet> run(const std::vector<Packet>& input) {
    plan(input);
    rewriteVideo();
    std::vector<Packet> output = assemble();
    restamp(output);
    return output;
  }

 private:
  void plan(const std::vector<Packet>& input) {
    uint8_t sitCc = 0;
    for (const Packet& p : input) {
      // A packet with both a PCR and payload gives two slots, the PCR first. That adds a packet to
      // the stream, which inserted records.
      if (const auto pcr = pcrOf(p)) m_slots.push_back({Slot::Pcr, {}, *pcr, hasPayload(p)});
      const uint16_t pid = pidOf(p.data());
      if (pid == kPidSdt) {
        // The SIT has a PID of its own and so a counter of its own, while the PMT below keeps
        // ffmpeg's.
        m_slots.push_back({Slot::Copy, makePacket({.pid = kPidSit, .pusi = true, .cc = sitCc++}, psiPayload(sitSection()))});
      } else if (pid == kPidPmt) {
        const Bytes pmt = psiPayload(avchdPmtSection(m_options.videoFormat, m_options.frameRateCode));
        m_slots.push_back({Slot::Copy, makePacket({.pid = kPidPmt, .pusi = true, .cc = static_cast<uint8_t>(p[7] & 0x0F)}, pmt)});
      } else if (pid == kPidVideo) {
        if (!hasPayload(p)) continue;  // carried only the PCR
        // Payload that comes before any PES start still needs an entry to go into.
        if (pusi(p) || m_pes.empty()) m_pes.emplace_back();
        const Bytes payload = payloadOf(p);
        m_pes.back().data.insert(m_pes.back().data.end(), payload.begin(), payload.end());
        // The old count becomes the piece number, so three packets give pieces 0, 1 and 2 and a
        // count of 3.
        m_slots.push_back({Slot::Video, {}, 0, false, m_pes.size() - 1, m_pes.back().originalPackets++});
      } else {
        m_slots.push_back({Slot::Copy, p});
      }
    }
  }

  void rewriteVideo() {
    uint8_t cc = 0;
    std::optional<uint64_t> firstPts;
    for (VideoPes& pes : m_pes) {
      const auto insertAt = afterIPictureHeaders(pes.data);
      if (!firstPts && pes.data.size() > 14) firstPts = ptsOf(pes.data);
      if (insertAt && m_options.recorded) {
        const int64_t seconds = static_cast<int64_t>((ptsOf(pes.data) - *firstPts) / 90000);
        const CalendarTime t = advance(*m_options.recorded, seconds);
        const Bytes sei = mdpmSeiNal(t.year, t.month, t.day, t.hour, t.minute, t.second);
        pes.data.insert(pes.data.begin() + static_cast<long>(*insertAt), sei.begin(), sei.end());
      }
      // Packets are cut after the insertion, as the SEI moves all that follows it.
      pes.packets = packetize(pes.data, insertAt.has_value(), cc);
    }
  }

  // ffmpeg's order, with each PES in the places of its packets (more packets follow its last one,
  // taking the place of null packets after them) and the PCR in packets of its own.
  std::vector<Packet> assemble() {
    std::vector<Packet> output;
    size_t owedNulls = 0;
    for (const Slot& slot : m_slots) {
      if (slot.kind == Slot::Pcr) {
        // Only the position and ffmpeg's value are noted; the packet written here holds a PCR of 0
        // until restamp() replaces it.
        m_pcrIndex.push_back({output.size(), slot.pcr});
        output.push_back(pcrPacket(0));
        if (slot.inserted) ++owedNulls;
      } else if (slot.kind == Slot::Copy) {
        // Each null dropped pays for one packet added earlier, which keeps the packet count, and
        // so the pace of the stream, near ffmpeg's.
        if (pidOf(slot.packet.data()) == kPidNull && owedNulls != 0) {
          --owedNulls;
          continue;
        }
        output.push_back(slot.packet);
      } else {
        const VideoPes& pes = m_pes[slot.pes];
        if (slot.piece < pes.packets.size()) output.push_back(pes.packets[slot.piece]);
        // At the last original place the surplus follows: a PES grown from 10 packets to 11 puts
        // pieces 0 to 9 in their places and piece 10 right after, owing one null. A PES that
        // shrank leaves its last places empty.
        if (slot.piece + 1 == pes.originalPackets) {
          for (size_t i = pes.originalPackets; i < pes.packets.size(); ++i, ++owedNulls) output.push_back(pes.packets[i]);
        }
      }
    }
    while (output.size() * 192 % kAlignedUnit != 0) output.push_back(makePacket({.pid = kPidNull}));
    return output;
  }

  // Every packet one step after the one before; the PCR counts the packets at the mux rate.
  void restamp(std::vector<Packet>& output) const {
    for (size_t i = 0; i < output.size(); ++i) {
      setAts(output[i], static_cast<uint32_t>(m_options.firstAts + i * kFixtureAtsStep));
    }
    if (m_pcrIndex.empty()) return;
    // At 18 Mbit/s this is 27000000 * 1504 / 18000000 = 2256, equal to the arrival step. Other
    // rates are rounded down: 10 Mbit/s gives 4060.
    const uint64_t pcrStep = kClockHz * kTransportPacketBits / m_options.muxRate;
    const auto [firstIndex, firstPcr] = m_pcrIndex.front();
    for (const auto& [index, pcr] : m_pcrIndex) {
      // pcrPacket() builds a new packet, so the arrival stamp set above is carried over.
      const uint32_t ats = atsOf(output[index]);
      // ffmpeg's first PCR is kept and the rest are counted from it: 10 packets on, at a step of
      // 2256, adds 22560.
      output[index] = pcrPacket(firstPcr + (index - firstIndex) * pcrStep);
      setAts(output[index], ats);
    }
  }

  // Held by reference, so the options must outlive the processor.
  const AvchdStreamOptions& m_options;
  std::vector<Slot> m_slots;
  std::vector<VideoPes> m_pes;
  std::vector<std::pair<size_t, uint64_t>> m_pcrIndex;
};

std::string ffmpegCommand(const AvchdStreamOptions& o, const std::string& out) {
  std::ostringstream cmd;
  // 90 frames last 3.003 seconds; the sound is generated one second longer, so that it does not
  // run out before the pictures.
  const double seconds = o.frames * 1001.0 / 30000.0;
  // The post-processor relies on some of these settings: aud=1 writes the delimiters that
  // afterIPictureHeaders() looks for, and the streamid values set the PIDs. Equal keyint and
  // min-keyint with scenecut=0 keep the key frames at a fixed distance.
  cmd << "ffmpeg -nostdin -v error -y -ss " << o.patternOffsetSeconds << " -f lavfi -i testsrc=size=" << o.width << "x"
      << o.height << ":rate=30000/1001 -f lavfi -i sine=frequency=" << 300 + 50 * (o.frames % 7)
      << ":sample_rate=48000:duration=" << seconds + 1 << " -frames:v " << o.frames
      << " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g " << o.gop << " -b:v " << o.videoKbps << "k -minrate "
      << o.videoKbps << "k -maxrate " << o.videoKbps << "k -bufsize " << o.videoKbps / 2
      << "k -x264-params aud=1:nal-hrd=cbr:keyint=" << o.gop << ":min-keyint=" << o.gop << ":scenecut=0 -c:a ac3 -b:a "
      << o.audioKbps << "k -shortest -output_ts_offset " << o.timestampOffsetSeconds
      << " -f mpegts -mpegts_m2ts_mode 1 -muxrate " << o.muxRate << " -pes_payload_size 0"
      << " -streamid 0:0x1011 -streamid 1:0x1100 " << shellQuote(out);
  return cmd.str();
}

// Everything the stream depends on: the options and the post-processor's own version.
std::string cacheKey(const AvchdStreamOptions& o) {
  std::ostringstream key;
  // An option missing from the key would let two different streams share one file, so a new option
  // must be added here too.
  key << HALVOMEND_AVCHD_FIXTURE_VERSION << ' ' << o.frames << ' ' << o.gop << ' ' << o.width << 'x' << o.height << ' '
      << o.videoFormat << '/' << o.frameRateCode << ' ' << o.videoKbps << '+' << o.audioKbps << '/' << o.muxRate << ' '
      << o.patternOffsetSeconds << ' ' << o.timestampOffsetSeconds << ' ' << o.firstAts;
  if (o.recorded) {
    key << ' ' << o.recorded->year << '-' << o.recorded->month << '-' << o.recorded->day << ' ' << o.recorded->hour << ':'
        << o.recorded->minute << ':' << o.recorded->second;
  }
  return key.str();
}

}  // namespace

namespace {

std::string cachedStreamPath(const std::string& key, const AvchdStreamOptions& options) {
  const std::filesystem::path folder = HALVOMEND_FIXTURE_CACHE_DIR;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string name = "avchd-" + std::to_string(std::hash<std::string>{}(key)) + ".MTS";
  const std::filesystem::path path = folder / name;
  // A file found under this name is used as it is.
  if (std::filesystem::exists(path)) return path.string();
  // Made aside and linked in, so that a process running beside this one never reads half a stream;
  // the first one kept stays, since ffmpeg need not make the same bytes twice.
  const std::filesystem::path partial = folder / (name + "." + std::to_string(getpid()));
  try {
    makeAvchdStream(options, partial.string());
  } catch (...) {
    std::filesystem::remove(partial, error);
    throw;
  }
  // Unlike a rename, a hard link fails when the name is taken. If another process was first, the
  // link reports an error but the file exists, which counts as kept.
  std::filesystem::create_hard_link(partial, path, error);
  const bool kept = !error || std::filesystem::exists(path);
  std::filesystem::remove(partial);
  if (!kept) throw std::runtime_error("cannot keep " + path.string() + ": " + error.message());
  return path.string();
}

}  // namespace

const std::string& cachedAvchdStream(const AvchdStreamOptions& options) {
  // Map nodes do not move when entries are added, so the returned references stay valid.
  static std::map<std::string, std::string> paths;
  const std::string key = cacheKey(options);
  auto it = paths.find(key);
  if (it == paths.end()) it = paths.emplace(key, cachedStreamPath(key, options)).first;
  return it->second;
}

void makeAvchdStream(const AvchdStreamOptions& options, const std::string& path) {
  if (!toolAvailable("ffmpeg")) throw std::runtime_error("ffmpeg is not installed (scripts/setup installs it)");
  // The folder and ffmpeg's raw file in it go away on return and on an exception alike.
  TempDir work;
  const std::string raw = work.file("ffmpeg.m2ts");
  runChecked(ffmpegCommand(options, raw));
  const std::vector<Packet> output = PostProcessor(options).run(readPackets(raw));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Packet& p : output) out.write(reinterpret_cast<const char*>(p.data()), 192);
  // Also catches a path that could not be opened, since the stream is then already in a failed
  // state.
  if (!out.good()) throw std::runtime_error("cannot write " + path);
}

}  // namespace testsupport
