#include "avchd/SalCmdAvc.h"

#include "avchd/CSpaceBitmap.h"
#include "avchd/FragmentScan.h"
#include "avchd/StreamShaping.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"

namespace {

// Sectors per 2048-byte unit; 0 for a sector size that does not divide it.
uint32_t sectorsPerUnit(uint32_t bytesPerSector) {
  return bytesPerSector != 0 && kUnitBytes % bytesPerSector == 0 ? kUnitBytes / bytesPerSector : 0;
}

}  // namespace

CSalCmdAvc::CSalCmdAvc(uint32_t bytesPerSector)
    : m_bytesPerSector(bytesPerSector),
      m_unitSectors(sectorsPerUnit(bytesPerSector)),
      m_stream(QzSectorStream::GetInstance()),
      m_splitLimit(kDefaultSplitLimit) {}

CSalCmdAvc::~CSalCmdAvc() = default;

void CSalCmdAvc::scan(const CSpaceBitmap* candidates) {
  if (m_unitSectors == 0) QZ_THROW(ERROR_INVALID_PARAMETER, 70);
  m_fragments.clear();
  m_progress.start(candidates ? candidates->bitCount() : 0);
  if (candidates != nullptr) {
    const auto joiner = makeFragmentJoiner(m_joinerKind, m_fragments, m_bytesPerSector);
    walkCard(*candidates, *joiner);
    if (!m_cancel) {
      joiner->joinChains1();
      joiner->joinChains2();
      joiner->joinChains3();
    }
  }
  if (!m_cancel) shapeStreams();
  m_progress.finish();
}

void CSalCmdAvc::walkCard(const CSpaceBitmap& candidates, FragmentJoiner& joiner) {
  FragmentScan walk(candidates, *m_stream, m_bytesPerSector, m_cancel, m_progress);
  for (uint64_t sector = 0; sector < candidates.bitCount();) {
    auto fragment = walk.findFragmentStart(sector);
    if (!fragment) return;
    const uint64_t lastUnit = walk.extendFragment(*fragment, sector + m_unitSectors);
    if (m_cancel) return;
    joiner.insertFragment(std::move(fragment));
    m_progress.at(lastUnit);
    sector = lastUnit + m_unitSectors;
  }
}

void CSalCmdAvc::shapeStreams() {
  StreamShaper shaper(m_fragments, *m_stream, m_bytesPerSector, m_splitLimit);
  shaper.dropGraphicsChains();
  shaper.trimLastGop();
  shaper.dropIncompleteChains();
  shaper.sortChainsByMdpm();
  shaper.splitLargeChains();
}
