/*
 * Makes playable test clips by running ffmpeg and then patching the result in memory: the file is
 * loaded, the program map packets are overwritten in place and the file is saved again. The size
 * and the packet positions stay the same.
 */
#include "tests/avchd/FfmpegClips.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/avchd/ByteView.h"
#include "tests/support/Command.h"

namespace avchdtest {

FfmpegClipSpec longClip() { return {720, 480, 181.0, 3, 4, 600000}; }

bool makeFfmpegClip(const std::string& path, const FfmpegClipSpec& spec) {
  // The mux rate alone picks the small variant, with one flat colour and a low video bit rate that
  // fit into a rate such as the 600000 of longClip().
  const bool small = spec.muxRate < 18000000;
  std::ostringstream command;
  command << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
          << (small ? "color=c=blue:size=" : "testsrc2=size=") << spec.width << "x" << spec.height
          << ":rate=30000/1001 -f lavfi -i sine=frequency=440:sample_rate=48000 -t " << spec.seconds
          << " -c:v libx264 -preset ultrafast -x264-params aud=1 -g 15 -pix_fmt yuv420p"
          << (small ? " -b:v 300k -c:a ac3 -b:a 64k" : " -c:a ac3 -b:a 128k")
          << " -f mpegts -mpegts_m2ts_mode 1 -muxrate " << spec.muxRate << " -pes_payload_size 0"
          << " -streamid 0:0x1011 -streamid 1:0x1100 " << testsupport::shellQuote(path);
  if (testsupport::runCommand(command.str()).status != 0) {
    ADD_FAILURE() << "ffmpeg failed: " << command.str();
    return false;
  }
  Bytes stream = loadBytes(path);
  // The format and frame rate codes go into the descriptors only. ffmpeg gets width, height and a
  // fixed 30000/1001, so the caller must keep the codes in step with them.
  rewriteProgramMap(stream, {videoEntry(spec.videoFormat, spec.frameRate), ac3Entry()});
  saveBytes(path, stream);
  return true;
}

void rewriteProgramMap(Bytes& stream, const std::vector<PmtEntry>& entries) {
  Bytes payload = Bytes{0x00} + pmtSection(entries, 0x1011);
  // The pointer byte and the section must fit into 184 bytes, as a longer section would be cut
  // here; the rest is 0xFF stuffing.
  payload.resize(184, 0xFF);
  for (size_t offset = 0; offset + 192 <= stream.size(); offset += 192) {
    uint8_t* packet = stream.data() + offset;
    const unsigned pid = (packet[5] & 0x1F) << 8 | packet[6];
    if (pid != 0x0100 || !(packet[5] & 0x40)) continue;
    // The new payload fills the whole packet, so an adaptation field may no longer be announced.
    // The low four bits, the continuity counter, are kept.
    packet[7] = static_cast<uint8_t>(0x10 | (packet[7] & 0x0F));  // payload only
    std::copy(payload.begin(), payload.end(), packet + 8);
  }
}

}  // namespace avchdtest
