#pragma once
// The stream scanner of the AVCHD facade: walks the candidate sectors of a card for runs of
// AVCHD source packets, joins them into chains and shapes the chains into playable streams.
#include <atomic>
#include <cstdint>
#include <memory>

#include "avchd/FragmentJoiner.h"
#include "avchd/FragmentList.h"
#include "avchd/ScanProgress.h"

class CSpaceBitmap;
class QzSectorStream;

class CSalCmdAvc {
 public:
  explicit CSalCmdAvc(uint32_t bytesPerSector);
  ~CSalCmdAvc();
  CSalCmdAvc(const CSalCmdAvc&) = delete;
  CSalCmdAvc& operator=(const CSalCmdAvc&) = delete;

  void setCancel(int flag) { m_cancel = flag; }
  int getCancel() const { return m_cancel; }

  // Builds the chain list from the set sectors of candidates (which it does not change). A sector
  // size that does not divide the 2048-byte unit gives no salvage: code 87.
  void scan(const CSpaceBitmap* candidates);
  unsigned long getProgress() const { return m_progress.percent(); }
  const FragmentList& fragments() const { return m_fragments; }

  // For the tests: the joiner that files the fragments, and the size at which streams are split.
  void setJoinerKind(JoinerKind kind) { m_joinerKind = kind; }
  void setSplitLimit(uint64_t bytes) { m_splitLimit = bytes; }

 private:
  void walkCard(const CSpaceBitmap& candidates, FragmentJoiner& joiner);
  void shapeStreams();

  uint32_t m_bytesPerSector;
  uint32_t m_unitSectors;
  const QzSectorStream* m_stream;
  std::atomic<int> m_cancel{0};
  ScanProgress m_progress;
  FragmentList m_fragments;
  JoinerKind m_joinerKind = JoinerKind::Indexed;
  uint64_t m_splitLimit;
};
