#pragma once
// Fonts as the dialogs make them: a cell height in pixels, a weight and a face name as the Parts
// name it. The Parts' faces are mapped to fonts installed here ("MS Shell Dlg" is DejaVu Sans, the
// two Gothic faces are the IPA Gothic fonts); a face that is not installed falls back to DejaVu Sans.
#include <memory>
#include <string>

namespace ui {

namespace detail {
struct FontData;
}

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

class Font {
 public:
  Font(int height, int weight, const std::string& faceName, bool fixedPitch = false);

  int Height() const;
  int Weight() const;
  const std::string& FaceName() const;  // as asked for, before the mapping

 private:
  friend struct FontAccess;
  std::shared_ptr<const detail::FontData> m_data;
};

// The installed family that stands for a face name of the Parts.
std::string InstalledFontFamily(const std::string& faceName);

}  // namespace ui
