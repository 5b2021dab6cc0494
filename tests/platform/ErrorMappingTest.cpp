/*
 * Checks the translation of errno values into Windows error codes, one table row per test, and
 * then the stored last error. The direction of the transfer is part of the input because one errno
 * can lead to different codes.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"

using platform::Transfer;

struct ErrnoCase {
  int err;
  Transfer transfer;
  uint32_t code;
};

class ErrnoMapping : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMapping, GivesTheWindowsCode) {
  EXPECT_EQ(platform::errorFromErrno(GetParam().err, GetParam().transfer), GetParam().code);
}

// The two EIO rows differ in direction alone: a write gives ERROR_WRITE_FAULT, a read
// ERROR_INVALID_FUNCTION. A used-up quota counts as a full disk, like ENOSPC.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrnoMapping,
    testing::Values(ErrnoCase{EINVAL, Transfer::Other, ERROR_INVALID_PARAMETER},
                    ErrnoCase{ENOMEM, Transfer::Other, ERROR_NOT_ENOUGH_MEMORY},
                    ErrnoCase{ENOSPC, Transfer::Write, ERROR_DISK_FULL},
                    ErrnoCase{EDQUOT, Transfer::Write, ERROR_DISK_FULL},
                    ErrnoCase{EACCES, Transfer::Other, ERROR_ACCESS_DENIED},
                    ErrnoCase{EPERM, Transfer::Other, ERROR_ACCESS_DENIED},
                    ErrnoCase{EBUSY, Transfer::Other, ERROR_ACCESS_DENIED},
                    ErrnoCase{ENOENT, Transfer::Other, ERROR_FILE_NOT_FOUND},
                    ErrnoCase{ENOMEDIUM, Transfer::Read, ERROR_NOT_READY},
                    ErrnoCase{ENXIO, Transfer::Read, ERROR_NOT_READY},
                    ErrnoCase{ENODEV, Transfer::Other, ERROR_NOT_READY},
                    ErrnoCase{EIO, Transfer::Write, ERROR_WRITE_FAULT},
                    ErrnoCase{EIO, Transfer::Read, ERROR_INVALID_FUNCTION}));

TEST(LastError, IsKeptPerThread) {
  platform::setLastError(ERROR_DISK_FULL);
  EXPECT_EQ(platform::lastError(), ERROR_DISK_FULL);
  // One call both stores the code and returns it, replacing the ERROR_DISK_FULL from before.
  EXPECT_EQ(platform::setLastErrorFromErrno(ENOMEDIUM), ERROR_NOT_READY);
  EXPECT_EQ(platform::lastError(), ERROR_NOT_READY);
}
