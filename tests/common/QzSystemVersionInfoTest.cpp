/*
 * Runs a table of major and minor numbers and service pack texts through the classifier, one test
 * per row, then asks a default-constructed QzSystemVersionInfo for the version of the system the
 * tests run on.
 */
#include <gtest/gtest.h>

#include "common/QzSystemVersionInfo.h"

struct VersionCase {
  uint32_t major;
  uint32_t minor;
  const char* servicePack;
  E_OS_VERSION version;
};

class OsVersionClassification : public testing::TestWithParam<VersionCase> {};

TEST_P(OsVersionClassification, MapsMajorAndMinor) {
  EXPECT_EQ(classifyOsVersion(GetParam().major, GetParam().minor, GetParam().servicePack), GetParam().version);
}

// Both 4.10 rows have the same numbers, so only the text " A" can turn WIN98 into WIN98SE. Pairs
// such as 5.2 and 6.3 must come back as unknown, not as their nearest neighbour.
INSTANTIATE_TEST_SUITE_P(Table, OsVersionClassification,
                         testing::Values(VersionCase{4, 10, "", E_OS_WIN98}, VersionCase{4, 10, " A", E_OS_WIN98SE},
                                         VersionCase{4, 90, "", E_OS_WINME}, VersionCase{5, 0, "", E_OS_WIN2000},
                                         VersionCase{5, 1, "Service Pack 3", E_OS_WINXP},
                                         VersionCase{5, 2, "", E_OS_UNKNOWN}, VersionCase{6, 0, "", E_OS_WINVISTA},
                                         VersionCase{6, 1, "", E_OS_WIN7}, VersionCase{6, 2, "", E_OS_WIN8},
                                         VersionCase{6, 3, "", E_OS_UNKNOWN}, VersionCase{10, 0, "", E_OS_UNKNOWN},
                                         VersionCase{4, 0, "", E_OS_UNKNOWN}));

TEST(QzSystemVersionInfo, ThisSystemPassesAsTheNewestAcceptedVersion) {
  EXPECT_EQ(QzSystemVersionInfo().getVersion(), E_OS_WIN8);
}
