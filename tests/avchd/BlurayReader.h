#pragma once
// The real reader of AVCHD database files: libbluray's parsers, and the tree's titles as a player
// sees them.
#include <libbluray/bluray.h>
#include <libbluray/clpi_data.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avchd/StClipInformationFile.h"

namespace avchdtest {

struct ClpiDeleter {
  void operator()(CLPI_CL* clip) const { bd_free_clpi(clip); }
};
using ClpiPointer = std::unique_ptr<CLPI_CL, ClpiDeleter>;

struct BlurayDeleter {
  void operator()(BLURAY* disc) const { bd_close(disc); }
};
using BlurayPointer = std::unique_ptr<BLURAY, BlurayDeleter>;

// libbluray keeps a cache under XDG_CACHE_HOME: the tests give it a folder of their own.
void keepBlurayCacheIn(const std::string& folder);

ClpiPointer readClpi(const std::string& path);

// Every field libbluray parses agrees with the record that was written.
void expectClpiMatches(const CLPI_CL& parsed, const ST_CLIP_INFORMATION_FILE& intended);

// A clip of a title and its streams as libbluray lists them.
struct ClipSummary {
  std::string id;
  uint64_t inTime = 0;  // 90 kHz
  uint64_t outTime = 0;
  std::vector<BLURAY_STREAM_INFO> videoStreams;
  std::vector<BLURAY_STREAM_INFO> audioStreams;
};

// A title as libbluray lists it for a player.
struct TitleSummary {
  uint32_t playlist = 0;
  uint64_t duration = 0;  // 90 kHz
  uint32_t chapters = 0;
  std::vector<ClipSummary> clips;
};

// The titles of an AVCHD tree ("<root>/PRIVATE/AVCHD"), every playlist one title, in title order.
std::vector<TitleSummary> readTitles(const std::string& avchdFolder);

}  // namespace avchdtest
