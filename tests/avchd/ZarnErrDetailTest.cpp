/*
 * Checks the record that keeps the last error as plain data and can raise it again. An exception
 * goes in through store, comes out as a snapshot or a new QzIOException, and clear empties the
 * record.
 */
#include <gtest/gtest.h>

#include <string>

#include "avchd/ZarnErrDetail.h"
#include "common/QzException.h"

TEST(ZarnErrDetail, FreshRecordHoldsNoError) {
  const ErrDetailRecord record;
  const ZARN_ERR_DETAIL detail = record.snapshot();
  EXPECT_EQ(detail.errorCode, 0u);
  EXPECT_STREQ(detail.message, "");
  EXPECT_STREQ(detail.fileName, "");
  EXPECT_NO_THROW(record.raiseIfSet());
}

TEST(ZarnErrDetail, SecondErrorOverwritesTheFirstCompletely) {
  ErrDetailRecord record;
  record.store(QzIOException(0xE0010006, "/src/avchd/StClipInformationFile.cpp", 321));
  record.store(QzIOException(21, "Short.cpp", 7));
  const ZARN_ERR_DETAIL detail = record.snapshot();
  EXPECT_EQ(detail.errorCode, 21u);
  EXPECT_EQ(detail.lineNo, 7u);
  EXPECT_STREQ(detail.fileName, "Short.cpp");
  EXPECT_STREQ(detail.message, QzIOException(21, nullptr, 0).toString());
  // "Short.cpp" and its terminator take 10 bytes. The longer name stored before reached beyond
  // them, so the rest must be zero, or remains of the first error would leave with the snapshot.
  const std::string tail(detail.fileName + 10, detail.fileName + sizeof detail.fileName);
  EXPECT_EQ(tail, std::string(tail.size(), '\0'));
}

TEST(ZarnErrDetail, RaisesANewExceptionFromCodeFileAndLine) {
  ErrDetailRecord record;
  record.store(QzIOException(0xE0000002, "DatabaseCreate.cpp", 88));
  try {
    record.raiseIfSet();
    FAIL();
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), 0xE0000002u);
    EXPECT_EQ(error.getErrorLineNo(), 88u);
    EXPECT_STREQ(error.getErrorFileName(), "DatabaseCreate.cpp");
  }
  record.clear();
  EXPECT_EQ(record.errorCode(), 0u);
}
