/*
 * Turns a face name, a pixel height and a weight into a toolkit font. The constructor maps the
 * face to an installed family and stores the finished font beside the values asked for; copies of
 * a Font share that one constant record.
 */
#include "app/ui/Font.h"

#include <QFontDatabase>

#include "app/ui/ControlWidgets.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace detail {

struct FontData {
  int height;
  int weight;
  std::string faceName;
  QFont font;
};

}  // namespace detail

namespace {

constexpr char kFallbackFamily[] = "DejaVu Sans";

struct FaceMapping {
  const char* face;
  const char* family;
};

// The faces the dialogs name, and the installed fonts of the same kind.
constexpr FaceMapping kFaces[] = {
    {"MS Shell Dlg", "DejaVu Sans"},
    {"MS Shell Dlg 2", "DejaVu Sans"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ ゴシック", "IPAGothic"},
};

}  // namespace

// The face must match a table entry exactly, including case; other names are tried as family names
// themselves. The installed check comes after the mapping, so a mapped family that is missing also
// ends at the fallback.
std::string InstalledFontFamily(const std::string& faceName) {
  std::string family = faceName;
  for (const FaceMapping& mapping : kFaces) {
    if (faceName == mapping.face) family = mapping.family;
  }
  if (!QFontDatabase::hasFamily(detail::ToQString(family))) family = kFallbackFamily;
  return family;
}

Font::Font(int height, int weight, const std::string& faceName, bool fixedPitch) {
  QFont font(detail::ToQString(InstalledFontFamily(faceName)));
  // The toolkit accepts only pixel sizes above zero; Height() still reports the value asked for.
  font.setPixelSize(height > 0 ? height : 1);
  font.setWeight(QFont::Weight(weight));
  font.setFixedPitch(fixedPitch);
  if (fixedPitch) font.setStyleHint(QFont::TypeWriter);
  m_data = std::make_shared<detail::FontData>(detail::FontData{height, weight, faceName, font});
}

int Font::Height() const { return m_data->height; }

int Font::Weight() const { return m_data->weight; }

const std::string& Font::FaceName() const { return m_data->faceName; }

const QFont& FontAccess::QtFont(const Font& font) { return font.m_data->font; }

}  // namespace ui
