#include "app/base/PrivateFontEx.h"

#include "app/ui/Types.h"

namespace {
constexpr char kDefaultFace[] = "ＭＳ Ｐゴシック";
constexpr int kPointsPerInch = 72;
}  // namespace

CPrivateFontEx::CPrivateFontEx() : m_strFaceName(kDefaultFace) {}

CPrivateFontEx::~CPrivateFontEx() = default;

bool CPrivateFontEx::SetBoldFont(ui::Dialog* dialog, int id, int points) {
  return SetFont(dialog, id, points, ui::FW_BOLD, false);
}

bool CPrivateFontEx::SetNormalFont(ui::Dialog* dialog, int id, int points) {
  return SetFont(dialog, id, points, ui::FW_NORMAL, true);
}

// The face is not compared: a font of the same height and weight is taken whatever its face, the
// last one made when there are several.
bool CPrivateFontEx::SetFont(ui::Dialog* dialog, int id, int points, int weight, bool fixedPitch) {
  const int pixelsPerInch = dialog->GetLogPixelsY();
  if (pixelsPerInch == 0) return false;
  const int height = ui::MulDiv(points, pixelsPerInch, kPointsPerInch);
  const ui::Font* font = nullptr;
  for (const auto& made : m_fonts) {
    if (made->Height() == height && made->Weight() == weight) font = made.get();
  }
  if (!font) {
    m_fonts.push_back(std::make_unique<ui::Font>(height, weight, m_strFaceName, fixedPitch));
    font = m_fonts.back().get();
  }
  return dialog->SetItemFont(id, *font);
}
