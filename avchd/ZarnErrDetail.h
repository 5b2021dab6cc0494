#pragma once
// The plain error record a worker fills from the exception it caught, for the thread that polls it
// to raise again; code 0 means no error is stored.
#include <cstdint>
#include <mutex>

class QzException;

struct ZARN_ERR_DETAIL {
  char message[1028];
  uint32_t errorCode;
  uint32_t lineNo;
  char fileName[264];
};

// Overwrites the whole record with the exception's code, line, text and source file name.
void fillErrDetail(ZARN_ERR_DETAIL& detail, const QzException& error);

// Throws a new QzIOException from the record's code, file name and line (its text composed anew)
// when the record holds an error.
void raiseErrDetail(const ZARN_ERR_DETAIL& detail);

// A record written by a worker and read by another thread while the worker may still run.
class ErrDetailRecord {
 public:
  ErrDetailRecord();

  void store(const QzException& error);
  void clear();
  ZARN_ERR_DETAIL snapshot() const;
  uint32_t errorCode() const;
  void raiseIfSet() const;

 private:
  mutable std::mutex m_mutex;
  ZARN_ERR_DETAIL m_detail;
};
