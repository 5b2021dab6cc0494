// The set-up between the phases: the AVCHD candidate bitmap cleared where the file system and the
// carving account for the sectors, the phase modes, and the cluster test of the merges.
#include <gtest/gtest.h>

#include "avchd/CSpaceBitmap.h"
#include "tests/controller/CarvingFixtures.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/support/ErrorOf.h"

namespace controllertest {
namespace {

// Makes the two set-up steps callable directly, so the tests need neither a card nor a running
// rescue.
class PhaseStartController : public TestController {
 public:
  using TandrelController::rescueMedia;
  using TandrelController::setFatTable2BitmapTable;
};

TEST(PhaseStart, TheBitmapLosesTheSystemAreaAndEveryClusterTheSkipTableFlags) {
  // Declared before the controller, and therefore destroyed after it.
  PrivateTemporaryFolder temporary;
  PhaseStartController controller;
  constexpr uint64_t kDataStart = 8192;
  constexpr uint32_t kSectorsPerCluster = 4;
  const auto table = carvingtest::makeTable(100, kDataStart, kSectorsPerCluster);
  table->SetFATSkipTable(ClusterList{5, 6}, 1);
  // One bit per sector up to the end of the data area: 8192 + 100 * 4 = 8592.
  const auto bitmap = std::make_shared<CSpaceBitmap>(kDataStart + 100 * kSectorsPerCluster);
  controller.setFatTable2BitmapTable(table, bitmap);

  EXPECT_FALSE(bitmap->test(0));
  EXPECT_FALSE(bitmap->test(kDataStart - 1));
  EXPECT_TRUE(bitmap->test(kDataStart)) << "cluster 2 is free";
  // Data clusters count from 2, so cluster 5 starts at 8192 + 3 * 4 = 8204, and this is sector
  // 8203, the last of cluster 4. The flagged clusters 5 and 6 cover 8204 to 8211, and cluster 7
  // begins at 8212; testing both neighbours catches a range that is one sector off.
  EXPECT_TRUE(bitmap->test(table->convertClusterToLBA(5) - 1));
  for (uint64_t sector = table->convertClusterToLBA(5); sector < table->convertClusterToLBA(7); ++sector)
    EXPECT_FALSE(bitmap->test(sector)) << sector;
  EXPECT_TRUE(bitmap->test(table->convertClusterToLBA(7)));

  // A null table and a null bitmap are refused by the same check, hence the same line for both.
  EXPECT_EQ(testsupport::raisedBy([&] { controller.setFatTable2BitmapTable(nullptr, bitmap); }).line, 1924u);
  EXPECT_EQ(testsupport::raisedBy([&] { controller.setFatTable2BitmapTable(table, nullptr); }).line, 1924u);
}

TEST(PhaseStart, AModeOutsideThePhasesIsRefused) {
  PrivateTemporaryFolder temporary;
  PhaseStartController controller;
  // The cast forces in a value that the mode switch must reject with 87, the Windows code for an
  // invalid parameter; the line shows which check raised it.
  const testsupport::Raised raised =
      testsupport::raisedBy([&] { controller.rescueMedia(static_cast<TandrelController::RESCUE_MODE>(4)); });
  EXPECT_EQ(raised.code, 87u);
  EXPECT_EQ(raised.line, 306u);
}

TEST(PhaseStart, TwoClusterListsOverlapWhenTheyShareOneCluster) {
  PrivateTemporaryFolder temporary;
  PhaseStartController controller;
  const auto first = std::make_shared<ClusterList>(ClusterList{2, 3, 4});
  // The shared cluster 4 is last in both lists and the second list is unsorted, so comparing only
  // first entries, or relying on order, would miss it.
  EXPECT_EQ(controller.isIncludeCluster(first, std::make_shared<ClusterList>(ClusterList{9, 4})), 1);
  EXPECT_EQ(controller.isIncludeCluster(first, std::make_shared<ClusterList>(ClusterList{5})), 0);
  // A missing list counts as no overlap instead of raising an error.
  EXPECT_EQ(controller.isIncludeCluster(first, nullptr), 0);
}

}  // namespace
}  // namespace controllertest
