// The library's export hands out its one static instance.
#include <gtest/gtest.h>

#include "plugins/tiff/ZarnTiffRescue.h"

extern "C" TandrelPluginInterface* getPluginInstance();

TEST(TiffModule, ExportHandsOutTheOneInstance) {
  // The assignment compiles only while the export matches this function pointer type.
  GetPluginInstanceFunction export_ = &getPluginInstance;
  TandrelPluginInterface* plugin = export_();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin, export_());
  EXPECT_NE(dynamic_cast<ZarnTiffRescue*>(plugin), nullptr);
  // A big-endian TIFF header: the 42 has its high byte first, and the rest of the sector is zero.
  const unsigned char sector[512] = {'M', 'M', 0, 42};
  EXPECT_EQ(plugin->checkFileFormat(sector, sizeof sector), 1);
}
