// The pictures of the icon view: where a picture is fitted into its 60 x 45 tile (and into the
// preview), the tiles of pictures that ImageMagick made, damaged ones, and what a row gets when no
// thumbnail can be made.
#include <gtest/gtest.h>

#include <QImage>

#include "app/preview/FitPicture.h"
#include "app/ui/QtAccess.h"
#include "tests/app/results/ResultPageFixture.h"
#include "tests/app/results/ScriptedController.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace {

using ui::Rect;

TEST(Fitting, KeepsTheAspectAndCentres) {
  // The factor scales the fitted size, and fractions are cut off. In the row for the empty picture
  // the 45 x 45 square is halved to 22.5 and drawn 22 wide at 18, which agrees with (60 - 22.5) /
  // 2 = 18.75; centring the cut width of 22 would give 19.
  const struct {
    ui::Size picture;
    ui::Size box;
    double factor;
    // Left, top, right, bottom, with right and bottom one past the last pixel: {13, 0, 46, 45} is
    // 33 wide.
    Rect expected;
  } cases[] = {
      {{4000, 3000}, {60, 45}, 1.0, {0, 0, 60, 45}},     // edge to edge
      {{3000, 4000}, {60, 45}, 1.0, {13, 0, 46, 45}},    // 33.75 wide, drawn 33 at 13
      {{2000, 1500}, {60, 45}, 0.5, {15, 11, 45, 33}},   // damaged 4000 x 3000, halved: 30 x 22 at 15,11
      {{1000, 1000}, {60, 45}, 1.0, {7, 0, 52, 45}},     // square: 45 x 45, not cropped
      {{1, 50}, {60, 45}, 1.0, {29, 0, 30, 45}},         // 0.9 wide: one pixel
      {{0, 0}, {60, 45}, 0.5, {18, 11, 40, 33}},         // damaged 1 x 1, halved to nothing
      {{800, 600}, {196, 162}, 1.0, {0, 7, 196, 154}},   // the preview: 196 x 147 at 0,7
      {{600, 800}, {196, 162}, 1.0, {37, 0, 158, 162}},  // 121.5 wide, drawn 121 at 37
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitPicture(c.picture, c.box, c.factor), c.expected) << c.picture.cx << " x " << c.picture.cy;
  }
}

class Thumbnails : public ResultPageTest {
 protected:
  std::string Picture(const std::string& name, int width, int height) {
    const std::string path = files.file(name);
    // ImageMagick picks the format from the extension of the path, so the name given decides
    // between PNG and JPEG.
    testsupport::runOrFail("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:red " +
                           testsupport::shellQuote(path));
    return path;
  }
  QImage Tile(int image) {
    const QPixmap* tile = ui::PictureAccess::ImageAt(page->m_thumbs, image);
    // A missing image becomes a null QImage, so the size checks fail cleanly instead of a null
    // pointer being followed.
    return tile ? tile->toImage() : QImage();
  }
  // Scaling and JPEG compression can shift a colour a little, so red and white are tested with a
  // margin.
  static bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
  static bool IsWhite(QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; }

  testsupport::TempDir files;
};

TEST_F(Thumbnails, PicturesAreFittedOnWhiteTiles) {
  REQUIRE_TOOL("convert");
  const struct {
    int width, height;
    Rect red;
  } cases[] = {{4000, 3000, {0, 0, 60, 45}}, {3000, 4000, {13, 0, 46, 45}}, {1000, 1000, {7, 0, 52, 45}}, {1, 50, {29, 0, 30, 45}}};
  for (const auto& c : cases) {
    const std::string path = Picture("p.png", c.width, c.height);
    const QImage tile = Tile(page->MakeThumbnail(path.c_str(), false));
    ASSERT_EQ(tile.size(), QSize(60, 45)) << c.width << " x " << c.height;
    for (int y = 0; y < 45; ++y) {
      for (int x = 0; x < 60; ++x) {
        // Each pixel of the tile is checked, so a picture that is one column too wide fails too.
        // For the 1 x 50 picture only column 29 counts as inside.
        const bool inside = x >= c.red.left && x < c.red.right && y >= c.red.top && y < c.red.bottom;
        ASSERT_TRUE(inside ? IsRed(tile.pixel(x, y)) : IsWhite(tile.pixel(x, y)))
            << c.width << " x " << c.height << " at " << x << "," << y << ": " << std::hex << tile.pixel(x, y);
      }
    }
  }
}

TEST_F(Thumbnails, ADamagedPictureIsHalfSizeOnAGreyTileWithABlackBorder) {
  REQUIRE_TOOL("convert");
  const std::string path = Picture("damaged.jpg", 4000, 3000);
  const QImage tile = Tile(page->MakeThumbnail(path.c_str(), true));
  ASSERT_EQ(tile.size(), QSize(60, 45));
  EXPECT_EQ(tile.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(tile.pixel(59, 44), qRgb(0, 0, 0));
  EXPECT_EQ(tile.pixel(5, 5), qRgb(0xC0, 0xC0, 0xC0));
  // Half of 60 x 45 covers columns 15 to 44 and rows 11 to 32. The two red points are its opposite
  // corners, and the two after them lie one pixel past the right and the bottom edge.
  EXPECT_TRUE(IsRed(tile.pixel(15, 11)));
  EXPECT_TRUE(IsRed(tile.pixel(44, 32)));
  EXPECT_FALSE(IsRed(tile.pixel(45, 20)));
  EXPECT_FALSE(IsRed(tile.pixel(20, 33)));
}

TEST_F(Thumbnails, AFileNoDecoderOpensGetsItsFileIcon) {
  const std::string path = files.file("broken.jpg");
  testsupport::runOrFail("printf 'not a picture' > " + testsupport::shellQuote(path));
  // The answer -1 means that no tile was made; the listing below must then fall back to an icon.
  EXPECT_EQ(page->MakeThumbnail(path.c_str(), false), -1);
  ListOne(MakeRecord("BROKEN.JPG", 13), path);
  const int icons = page->m_thumbs.GetImageCount() - 1;  // beside the AVCHD stream picture
  EXPECT_EQ(icons, 1);
  // A row counts towards the thumbnail limit even when it ends up with an icon.
  EXPECT_EQ(page->m_nThumbCount, 1);
}

TEST_F(Thumbnails, OnlyTheFirstThousandPicturesOfAListingGetThumbnails) {
  REQUIRE_TOOL("convert");
  const std::string path = Picture("small.png", 40, 30);
  page->ClearResults();
  // One place is left below the limit, which spares listing a thousand pictures. A.PNG takes it;
  // B.PNG and C.PNG come after the limit and get icons, yet the count still rises by three in
  // total, to the limit plus 2.
  page->m_nThumbCount = CWizardPage5::kMaxThumbnails - 1;
  page->AddResultItem(0, MakeRecord("A.PNG", 1), path.c_str(), 0);
  page->AddResultItem(1, MakeRecord("B.PNG", 1), path.c_str(), 1);
  page->AddResultItem(2, MakeRecord("C.PNG", 1), path.c_str(), 2);
  page->OnRescueFinished();
  // The AVCHD stream picture, one thumbnail, then one icon tile shared by the two others.
  EXPECT_EQ(page->m_thumbs.GetImageCount(), 3);
  EXPECT_EQ(page->m_nThumbCount, CWizardPage5::kMaxThumbnails + 2);
}

TEST_F(Thumbnails, AFileIconSitsAtItsPlaceOnAWhiteTile) {
  ListOne(MakeRecord("NOTES.TXT", 5));
  // Index 1 is the listed file's icon, because the AVCHD stream picture comes before it.
  const QImage tile = Tile(1);
  ASSERT_EQ(tile.size(), QSize(60, 45));
  EXPECT_TRUE(IsWhite(tile.pixel(2, 2)));
  EXPECT_TRUE(IsWhite(tile.pixel(50, 40)));
  // What the icon looks like depends on the system, so one pixel that is not white within columns
  // 15 to 46 and rows 7 to 38 is enough.
  bool drawn = false;  // within the 32 x 32 icon at 15,7
  for (int y = 7; y < 39; ++y)
    for (int x = 15; x < 47; ++x) drawn = drawn || !IsWhite(tile.pixel(x, y));
  EXPECT_TRUE(drawn);
  // Column 10 lies left of the icon's first column, 15, and must stay white over the full height.
  for (int y = 0; y < 45; ++y) EXPECT_TRUE(IsWhite(tile.pixel(10, y)));
}

}  // namespace
