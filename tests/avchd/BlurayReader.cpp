/*
 * Compares what libbluray parses from a written clip information file with the record it was
 * written from, and lists the titles of a tree. A clip file is read into a pointer that frees it;
 * the comparison then goes through the clip, sequence, program and CPI parts in turn and leaves
 * streams and entry points to two helpers. Titles are copied out of libbluray's own structures, so
 * the result outlives the disc.
 */
#include "tests/avchd/BlurayReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace avchdtest {

// The last argument replaces a value already set. The environment belongs to the process, so the
// folder stays in force after the test that chose it.
void keepBlurayCacheIn(const std::string& folder) { setenv("XDG_CACHE_HOME", folder.c_str(), 1); }

// A file that cannot be parsed gives a null pointer, so the result must be tested before it is
// dereferenced.
ClpiPointer readClpi(const std::string& path) { return ClpiPointer(bd_read_clpi(path.c_str())); }

namespace {

void expectEpMapMatches(const CLPI_EP_MAP_ENTRY& parsed, uint16_t pid, const std::vector<ST_EP_COARSE>& coarse,
                        const std::vector<ST_EP_FINE>& fine) {
  EXPECT_EQ(parsed.pid, pid);
  EXPECT_EQ(parsed.ep_stream_type, 1);
  // Both counts are asserted before the loops, which index libbluray's arrays by the intended
  // sizes. A wrong count returns from this helper only.
  ASSERT_EQ(parsed.num_ep_coarse, static_cast<int>(coarse.size()));
  ASSERT_EQ(parsed.num_ep_fine, static_cast<int>(fine.size()));
  for (size_t i = 0; i < coarse.size(); ++i) {
    EXPECT_EQ(parsed.coarse[i].ref_ep_fine_id, static_cast<int>(coarse[i].refToEpFineId.value)) << i;
    EXPECT_EQ(parsed.coarse[i].pts_ep, coarse[i].ptsEpCoarse.value) << i;
    EXPECT_EQ(parsed.coarse[i].spn_ep, coarse[i].spnEpCoarse.value) << i;
  }
  for (size_t i = 0; i < fine.size(); ++i) {
    EXPECT_EQ(parsed.fine[i].is_angle_change_point, 0) << i;
    EXPECT_EQ(parsed.fine[i].i_end_position_offset, fine[i].iEndPositionOffset.getByte()) << i;
    EXPECT_EQ(parsed.fine[i].pts_ep, fine[i].ptsEpFine.value) << i;
    EXPECT_EQ(parsed.fine[i].spn_ep, static_cast<int>(fine[i].spnEpFine.value)) << i;
  }
}

void expectStreamMatches(const CLPI_PROG_STREAM& parsed, const ST_STREAM_CODING_INFO& intended) {
  // The coding type chooses the fields compared: 0x1B the picture fields, 0x80 and 0x81 the audio
  // format, rate and language, any other type the language alone.
  const uint8_t type = intended.streamCodingType.getByte();
  EXPECT_EQ(parsed.pid, intended.pid.value);
  EXPECT_EQ(parsed.coding_type, type);
  if (type == 0x1B) {
    EXPECT_EQ(parsed.format, intended.videoFormat.getByte());
    EXPECT_EQ(parsed.rate, intended.frameRate.getByte());
    EXPECT_EQ(parsed.aspect, intended.aspectRatio.getByte());
    EXPECT_EQ(parsed.oc_flag, intended.ccFlag.getByte());
  } else if (type == 0x80 || type == 0x81) {
    EXPECT_EQ(parsed.format, intended.audioPresentationType.getByte());
    EXPECT_EQ(parsed.rate, intended.samplingFrequency.getByte());
    EXPECT_STREQ(parsed.lang, "und");
  } else {
    EXPECT_STREQ(parsed.lang, "und");
  }
}

}  // namespace

void expectClpiMatches(const CLPI_CL& parsed, const ST_CLIP_INFORMATION_FILE& intended) {
  EXPECT_EQ(parsed.clip.clip_stream_type, 1);
  EXPECT_EQ(parsed.clip.application_type, intended.applicationType.getByte());
  EXPECT_EQ(parsed.clip.is_atc_delta, 0);
  EXPECT_EQ(parsed.clip.ts_recording_rate, intended.tsRecordingRate.value);
  EXPECT_EQ(parsed.clip.num_source_packets, intended.numberOfSourcePackets.value);
  EXPECT_EQ(parsed.clip.ts_type_info.validity, 0x80);
  EXPECT_STREQ(parsed.clip.ts_type_info.format_id, intended.formatIdentifier.chars());

  // Asserted because element 0 is taken next; a mismatch ends the comparison before the program
  // and CPI parts.
  ASSERT_EQ(parsed.sequence.num_atc_seq, 1);
  const CLPI_ATC_SEQ& atc = parsed.sequence.atc_seq[0];
  EXPECT_EQ(atc.spn_atc_start, 0u);
  ASSERT_EQ(atc.num_stc_seq, 1);
  EXPECT_EQ(atc.offset_stc_id, 0);
  EXPECT_EQ(atc.stc_seq[0].pcr_pid, 0x1001);
  EXPECT_EQ(atc.stc_seq[0].spn_stc_start, 0u);
  EXPECT_EQ(atc.stc_seq[0].presentation_start_time, intended.presentationStartTime.value);
  EXPECT_EQ(atc.stc_seq[0].presentation_end_time, intended.presentationEndTime.value);

  ASSERT_EQ(parsed.program.num_prog, 1);
  const CLPI_PROG& program = parsed.program.progs[0];
  EXPECT_EQ(program.spn_program_sequence_start, 0u);
  EXPECT_EQ(program.program_map_pid, 0x0100);
  ASSERT_EQ(program.num_streams, intended.streams.size());
  for (size_t i = 0; i < intended.streams.size(); ++i) expectStreamMatches(program.streams[i], intended.streams[i]);

  EXPECT_EQ(parsed.cpi.type, 1);
  ASSERT_EQ(parsed.cpi.num_stream_pid, 1);
  // A record whose epMapPid is 0 must read back as 0x1011, any other value unchanged.
  const uint16_t pid = intended.epMapPid.value ? intended.epMapPid.value : 0x1011;
  expectEpMapMatches(parsed.cpi.entry[0], pid, intended.epCoarse, intended.epFine);
}

std::vector<TitleSummary> readTitles(const std::string& avchdFolder) {
  std::vector<TitleSummary> titles;
  BlurayPointer disc(bd_open(avchdFolder.c_str(), nullptr));
  if (!disc) {
    // The ASSERT macros return without a value and would not compile in this function, so the
    // failure is recorded and the empty list returned by hand.
    ADD_FAILURE() << "libbluray cannot open " << avchdFolder;
    return titles;
  }
  // Titles must be listed before one can be asked for by its index. TITLES_ALL with a minimum
  // length of 0 filters out neither repeated nor short playlists.
  const uint32_t count = bd_get_titles(disc.get(), TITLES_ALL, 0);
  for (uint32_t i = 0; i < count; ++i) {
    BLURAY_TITLE_INFO* info = bd_get_title_info(disc.get(), i, 0);
    if (!info) continue;
    TitleSummary title;
    title.playlist = info->playlist;
    title.duration = info->duration;
    title.chapters = info->chapter_count;
    for (uint32_t c = 0; c < info->clip_count; ++c) {
      const BLURAY_CLIP_INFO& clip = info->clips[c];
      // The id and both stream arrays are copied, because the title information that holds them is
      // freed after the loop.
      title.clips.push_back({clip.clip_id, clip.in_time, clip.out_time,
                             {clip.video_streams, clip.video_streams + clip.video_stream_count},
                             {clip.audio_streams, clip.audio_streams + clip.audio_stream_count}});
    }
    bd_free_title_info(info);
    titles.push_back(title);
  }
  return titles;
}

}  // namespace avchdtest
