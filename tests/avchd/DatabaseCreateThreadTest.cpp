#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "avchd/DatabaseCreate.h"
#include "tests/avchd/ByteView.h"
#include "tests/avchd/SourcePackets.h"
#include "tests/support/TempDir.h"

using namespace avchdtest;

namespace {

// The rebuild runs on a worker while another thread polls its progress and cancels it, as the GUI
// does through the facade.
TEST(DatabaseRebuildOnAWorker, IsPolledAndCancelledFromAnotherThread) {
  testsupport::TempDir dir;
  std::vector<std::string> paths;
  const Bytes clip = syntheticClip(ClipSpec{.pictures = 60});
  for (int i = 0; i < 200; ++i) {
    paths.push_back(dir.file(std::to_string(i) + ".MTS"));
    saveBytes(paths.back(), clip);
  }
  DatabaseCreate builder;
  std::thread worker([&] { builder.create(paths, dir.file("tree")); });
  unsigned long analysis = 0, done = 0, build = 0;
  while (done < 20) builder.getProgress(analysis, done, build);
  builder.setCancel(1);
  worker.join();
  builder.getProgress(analysis, done, build);
  EXPECT_LT(done, paths.size());
  EXPECT_FALSE(std::filesystem::exists(dir.file("tree")));
}

}  // namespace
