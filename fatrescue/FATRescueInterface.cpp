/*
 * Supplies the part that both engines share: access to the guarded error record, and an analysis
 * call that runs the engine in analyze mode and then reads back the level it stored.
 */
#include "fatrescue/FATRescueInterface.h"

#include "common/QzException.h"

FATRescueInterface::FATRescueInterface() = default;

FATRescueInterface::~FATRescueInterface() = default;

void FATRescueInterface::getErrDetail(ZARN_ERR_DETAIL& detail) const { detail = m_errDetail.snapshot(); }

void FATRescueInterface::setErrDetail(const QzIOException& error) { m_errDetail.store(error); }

E_RESCUE_LEVEL FATRescueInterface::analyzeRescueLevel() {
  run(RUN_MODE_ANALYZE);
  return getRescueLevel();
}
