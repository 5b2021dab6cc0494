// The AVCHD stream salvage over a card in memory that starts with the input: the walk for runs of
// source packets and their fragment records, the joining and the shaping of the chains, the listing,
// and the streams written out: into the work archive, then (in operator mode) each to a file of its
// own. The last byte picks the joiner.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "avchd/CSpaceBitmap.h"
#include "avchd/SalCmdAvc.h"
#include "common/QzException.h"
#include "fuzz/FuzzCard.h"
#include "fuzz/FuzzFiles.h"

namespace {

constexpr uint32_t kSectorSize = 512;
constexpr size_t kCardBytes = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  putOnFuzzCard(kCardBytes, 0, 0, data, size);
  CSalCmdAvc scanner(kSectorSize);
  scanner.setJoinerKind(size > 0 && (data[size - 1] & 1) ? JoinerKind::Literal : JoinerKind::Indexed);
  scanner.setArchiveFolder(fuzzScratchFolder().c_str());
  const CSpaceBitmap candidates(kCardBytes / kSectorSize);
  CSpaceBitmap found(kCardBytes / kSectorSize);
  std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> streams;
  const auto append = [&](std::shared_ptr<ARCHIVE_FILE_INFO> record) { streams.push_back(std::move(record)); };
  try {
    scanner.scan(&candidates);
    scanner.buildArchiveList(append, &found, nullptr);
    streams.clear();
    scanner.setOperatorMode(1);
    scanner.buildArchiveList(append, &found, nullptr);
    static const std::string path = fuzzScratchPath("00001.MTS");
    for (const auto& stream : streams) scanner.restoreChain(stream->startPosition, path.c_str(), stream->fileSize, 0);
  } catch (const QzIOException&) {
  }
  return 0;
}
