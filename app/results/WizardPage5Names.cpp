// The names of the result rows: the name each found file is shown and saved under, and the rules a
// new name must meet when the user renames a row.
#include <string_view>

#include "app/base/ResourceText.h"
#include "app/results/WizardPage5.h"
#include "app/ui/MessageBox.h"

namespace {

constexpr std::string_view kForbiddenCharacters = CWizardPage5::kForbiddenNameCharacters;
constexpr char kUnusableExtension[] = ".DAT";
// A name with its extension, in bytes.
constexpr size_t kMaxNameBytes = 127;

constexpr unsigned kRenameText = 10185;
constexpr unsigned kMessageCaption = 10100;
constexpr unsigned kForbiddenCharacterMessage = 10222;
constexpr unsigned kPreviewFailedMessage = 10225;
constexpr unsigned kUnusableCharacterMessage = 10228;
constexpr unsigned kNameTooLongMessage = 10229;

// Whether the bytes are whole characters of the 8-bit code page (UTF-8 here): no stray
// continuation byte, no character cut short, no overlong form, surrogate or value beyond U+10FFFF.
bool IsValidText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length;
    char32_t value;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07;
    else return false;
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto trail = static_cast<unsigned char>(text[i + k]);
      if ((trail & 0xC0) != 0x80) return false;
      value = value << 6 | (trail & 0x3F);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

void ReplaceForbidden(std::string& part) {
  for (char& c : part)
    if (kForbiddenCharacters.find(c) != std::string_view::npos) c = '_';
}

bool HasForbidden(std::string_view text) { return text.find_first_of(kForbiddenCharacters) != std::string_view::npos; }

}  // namespace

// The extension is what follows the last dot of the last part of the name; a part that is not
// whole text is replaced (an empty file name, the extension ".DAT"), so that the save loop can make
// up a name.
std::string CWizardPage5::MakeDisplayName(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of("/\\");
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string file = hasExtension ? name.substr(0, dot) : name;
  std::string extension = hasExtension ? name.substr(dot) : std::string();
  ReplaceForbidden(file);
  ReplaceForbidden(extension);
  if (!IsValidText(file)) file.clear();
  if (!IsValidText(extension)) extension = kUnusableExtension;
  return file + extension;
}

// Only names without folder separators get past the character rule, so the file name and its
// extension are the whole text.
CWizardPage5::NameVerdict CWizardPage5::JudgeNewName(const std::string& text) {
  if (text.empty()) return {false, 0};
  if (HasForbidden(text)) return {false, kForbiddenCharacterMessage};
  if (text.size() > kMaxNameBytes) return {false, kNameTooLongMessage};
  if (IsValidText(text)) return {true, 0};
  return {false, kUnusableCharacterMessage};
}

bool CWizardPage5::OnLvnEndlabeleditResultList(int, const std::string& text) {
  const NameVerdict verdict = JudgeNewName(text);
  if (verdict.message != 0) ShowMessageById(verdict.message);
  return verdict.accept;
}

bool CWizardPage5::ShowMessageById(unsigned id) {
  std::string text, caption;
  if (!LoadResourceString(id, text) || !LoadResourceString(kMessageCaption, caption)) return false;
  const unsigned icon = id == kPreviewFailedMessage ? ui::MB_ICONERROR : ui::MB_ICONWARNING;
  ui::MessageBox(this, text, caption, ui::MB_OK | icon);
  return true;
}

void CWizardPage5::CreateRenameMenu() {
  m_hRenameMenu = ui::Menu::CreatePopupMenu();
  std::string text;
  if (LoadResourceString(kRenameText, text)) m_hRenameMenu->AppendItem(kRenameCommand, text);
}

void CWizardPage5::OnNMRClickResultList(ui::Point point) {
  unsigned flags = 0;
  int subitem = -1;
  const int item = m_list.HitTest(point, flags, subitem);
  if (item < 0 || !(flags & (ui::LVHT_ONITEMICON | ui::LVHT_ONITEMLABEL)) || !m_hRenameMenu) return;
  m_hRenameMenu->EnableMenuItem(kRenameCommand, true);
  // The item chosen is carried out once the menu has closed: an editor opened while it closes
  // loses the focus, and with it the edit, at once.
  m_bRenameMenuOpen = true;
  const int chosen = m_hRenameMenu->TrackPopupMenu(*this, m_list.ClientToScreen(point));
  m_bRenameMenuOpen = false;
  if (chosen == kRenameCommand) OnMenuRename();
}

void CWizardPage5::OnMenuRename() {
  const int row = m_list.GetSelectedItem();
  if (row >= 0) m_list.EditLabel(row);
}
