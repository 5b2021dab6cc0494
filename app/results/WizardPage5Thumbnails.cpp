// The pictures of the result list's icon view: a 60 x 45 thumbnail of each restored picture (the
// first 1000 of a listing), the AVCHD stream picture, and the file icon of every other name, one
// tile per distinct icon.
#include <cmath>

#include "app/preview/FitPicture.h"
#include "app/preview/RAWImageHelper.h"
#include "app/results/WizardPage5.h"
#include "app/ui/FileIcons.h"
#include "app/ui/PictureDecoder.h"

namespace {

constexpr ui::COLORREF kWhite = 0xFFFFFF;
constexpr ui::COLORREF kLightGrey = 0xC0C0C0;
constexpr ui::COLORREF kBlack = 0x000000;
// A file icon's tile: the icon at its standard size, 15 pixels in.
constexpr int kIconLeft = 15;

}  // namespace

void CWizardPage5::ResetImageList() {
  m_list.DeleteAllItems();
  m_list.SetImageList(nullptr, ui::LVSIL_NORMAL);
  m_thumbs.RemoveAll();
  m_thumbs = ui::ImageList(kTileSize.cx, kTileSize.cy);
  m_list.SetImageList(&m_thumbs, ui::LVSIL_NORMAL);
  m_nMtsImage = m_bThumbnails ? m_thumbs.Add(ui::Picture::FromProgramBitmap(kAvchdStreamBitmap)) : -1;
}

void CWizardPage5::DeleteThumbnailList() {
  m_list.SetImageList(nullptr, ui::LVSIL_NORMAL);
  m_thumbs.RemoveAll();
}

// A damaged picture (restored by its plug-in) is drawn at half size on a grey tile with a black
// border. Whatever a decoder meets, the answer is a tile or -1, never a failed listing.
int CWizardPage5::MakeThumbnail(const char* path, bool damaged) {
  try {
    ui::DecodedPicture picture = ui::DecodePictureFile(path, ui::PictureDecoders::Graphics, kTileSize);
    if (picture.picture.IsNull()) picture = LoadRawPreviewBitmap(path, kTileSize);
    if (picture.picture.IsNull()) picture = LoadBitmapWithWic(path, kTileSize);
    if (picture.picture.IsNull()) return -1;
    ui::Size size = picture.size;
    if (damaged) size = {size.cx / 2, size.cy / 2};
    const ui::Rect tile{0, 0, kTileSize.cx, kTileSize.cy};
    if (damaged) m_hMemDC.Rectangle(tile, kLightGrey, kBlack);
    else m_hMemDC.Rectangle(tile, kWhite, kWhite);
    m_hMemDC.DrawPicture(picture.picture, FitPicture(size, kTileSize, damaged ? 0.5 : 1.0));
    return m_thumbs.Add(m_hMemDC.GetPicture());
  } catch (...) {
    return -1;
  }
}

int CWizardPage5::GetShellIconImage(const char* name) {
  const int systemIndex = ui::GetFileIconIndex(name);
  if (systemIndex < 0) return -1;
  const int cached = FindCachedIcon(systemIndex);
  if (cached >= 0) return m_iconImages[size_t(cached)];
  const ui::Size small = ui::GetFileIcon(systemIndex, ui::kSmallIconSize).GetSize();
  const int image = AddIconThumbnail(ui::GetFileIcon(systemIndex, ui::kLargeIconSize), small.cx, small.cy);
  m_iconImages.push_back(image);
  return image;
}

// The icon at its standard size, 15 pixels in, and as high as a 60-pixel-wide picture of the small
// icon's shape would sit: a square icon at 15,7.
int CWizardPage5::AddIconThumbnail(const ui::Picture& icon, int width, int height) {
  m_hMemDC.Rectangle({0, 0, kTileSize.cx, kTileSize.cy}, kWhite, kWhite);
  const double drawn = double(kTileSize.cx) / std::max(width, 1) * height * 0.5;
  m_hMemDC.DrawPicture(icon, ui::Point{kIconLeft, int(std::trunc(kTileSize.cy - drawn)) / 2});
  return m_thumbs.Add(m_hMemDC.GetPicture());
}

int CWizardPage5::FindCachedIcon(int systemIndex) {
  for (size_t k = 0; k < m_iconKeys.size(); ++k)
    if (m_iconKeys[k] == systemIndex) return int(k);
  m_iconKeys.push_back(systemIndex);
  return -1;
}
