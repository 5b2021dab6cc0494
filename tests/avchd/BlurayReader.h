#pragma once
// The real reader of AVCHD database files: libbluray's parsers, and the tree's titles as a player
// sees them.
#include <libbluray/bluray.h>
#include <libbluray/clpi_data.h>

#include <memory>
#include <string>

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

}  // namespace avchdtest
