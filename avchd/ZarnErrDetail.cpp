/*
 * Turns a caught exception into a fixed-size record and a stored record back into an exception.
 * ErrDetailRecord takes its mutex for each access to the record, so a reader sees a complete error
 * or none.
 */
#include "avchd/ZarnErrDetail.h"

#include <cstring>

#include "common/BoundedText.h"
#include "common/QzException.h"

void fillErrDetail(ZARN_ERR_DETAIL& detail, const QzException& error) {
  // Clears the whole record, so nothing of a longer earlier text remains behind the new one.
  std::memset(&detail, 0, sizeof detail);
  detail.errorCode = static_cast<uint32_t>(error.getErrorCode());
  detail.lineNo = static_cast<uint32_t>(error.getErrorLineNo());
  copyBoundedText(detail.message, sizeof detail.message, error.toString());
  copyBoundedText(detail.fileName, sizeof detail.fileName, error.getErrorFileName());
}

void raiseErrDetail(const ZARN_ERR_DETAIL& detail) {
  if (detail.errorCode != 0) throw QzIOException(detail.errorCode, detail.fileName, detail.lineNo);
}

ErrDetailRecord::ErrDetailRecord() : m_detail{} {}

void ErrDetailRecord::store(const QzException& error) {
  std::lock_guard<std::mutex> guard(m_mutex);
  fillErrDetail(m_detail, error);
}

void ErrDetailRecord::clear() {
  std::lock_guard<std::mutex> guard(m_mutex);
  std::memset(&m_detail, 0, sizeof m_detail);
}

ZARN_ERR_DETAIL ErrDetailRecord::snapshot() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_detail;
}

uint32_t ErrDetailRecord::errorCode() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_detail.errorCode;
}

// Works on a copy, so the mutex is already released when the exception is thrown.
void ErrDetailRecord::raiseIfSet() const { raiseErrDetail(snapshot()); }
