// The built module, loaded from plugin/ beside the test program as the host loads it.
#include <gtest/gtest.h>

#include <algorithm>

#include "fatrescue/TandrelPluginInterface.h"
#include "platform/PluginModules.h"
#include "tests/plugins/jpg/JpegFixtures.h"

using namespace jpegtest;

TEST(PelkjpgModule, IsLoadedFromThePluginFolderAndWorksThroughItsInstance) {
  REQUIRE_FIXTURE_TOOLS();
  const auto loaded =
      platform::loadPluginModules<TandrelPluginInterface>(platform::programFolder() + "plugin", kGetPluginInstanceExport);
  // The folder can yield several modules, so this one is picked by its path. The check against
  // end() has to come before the dereference below.
  const auto jpg = std::find_if(loaded.begin(), loaded.end(),
                                [](const auto& plugin) { return plugin.module->path().find("jpg") != std::string::npos; });
  ASSERT_NE(jpg, loaded.end()) << "no module with \"jpg\" in its name in " << platform::programFolder() << "plugin";
  TandrelPluginInterface& plugin = *jpg->instance;

  // With its main picture lost the file takes the rebuilding path, so both the analysis and the
  // restore are called across the module's interface; an intact picture would come back with
  // restoreByPlugin 0.
  const Bytes file = withMainPictureLost(readFile(pictures().exif));
  const CardImage image(testFileName(), file, kFragmented);
  OpenCard card(image.path());
  const auto found = analyze(plugin, image);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].restoreByPlugin, 1u);
  const std::string output = workFolder().file(testFileName(".jpg"));
  restore(plugin, image, found[0], output);
  // 120 by 90 is the size of the embedded thumbnail, not of the main picture.
  EXPECT_EQ(expectDecodes(readFile(output)), std::make_pair(120, 90));
}
