#pragma once
// The passes that turn the joined chains into playable streams: chains with interactive graphics
// go, an incomplete last group of pictures is cut off, chains without an I picture or without audio
// go, the chains are ordered by recording time, and chains at or above the split limit are split at
// an I picture into parts whose continuations begin with copies of the stream's PAT and PMT.
#include <cstdint>
#include <optional>
#include <vector>

#include "avchd/FragmentList.h"

class QzSectorStream;

inline constexpr uint64_t kDefaultSplitLimit = uint64_t{1} << 31;

class StreamShaper {
 public:
  StreamShaper(FragmentList& list, const QzSectorStream& stream, uint32_t bytesPerSector, uint64_t splitLimit);

  void dropGraphicsChains();
  void trimLastGop();
  void dropIncompleteChains();
  void sortChainsByMdpm();
  void splitLargeChains();

 private:
  struct SplitPoint {
    uint32_t sector;
    uint32_t offset;
  };

  void trimChainEnd(AVC_FRAGMENT* end);
  void splitChain(FragmentList& chain);
  std::optional<SplitPoint> findSplitPoint(const AVC_FRAGMENT& p, int64_t fromSector, const AVC_FRAGMENT* following,
                                           const AVC_FRAGMENT& piece);
  std::unique_ptr<PatPmtCopies> copyPatPmt(const FragmentList& chain);
  const uint8_t* readSector(uint32_t sector);

  FragmentList& m_list;
  const QzSectorStream& m_stream;
  uint32_t m_bytesPerSector;
  uint64_t m_splitLimit;
  std::vector<uint8_t> m_sector;
};

// Pictures a group of pictures holds at the frame-rate code of the PMT; 0 for codes without a rule.
int expectedPicturesPerGop(int frameRateCode);
