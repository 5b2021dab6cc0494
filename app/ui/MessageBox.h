#pragma once
// Message boxes: a text, a caption, an icon and buttons (MB_ICONERROR, MB_ICONWARNING,
// MB_ICONINFORMATION; MB_OK or MB_YESNO). A box with an OK button closes on Escape and on its close
// box with IDOK; a Yes/No box answers only through its buttons, so Escape and the close box do
// nothing. Answers IDOK, IDYES or IDNO, or 0 without showing anything once the quit has been posted.
#include <functional>
#include <string>

namespace ui {

class Dialog;

// owner: the dialog the box belongs to and blocks, or null for a box of its own.
int MessageBox(Dialog* owner, const std::string& text, const std::string& caption, unsigned type);

// A box as it was asked for.
struct MessageBoxRequest {
  Dialog* owner;
  std::string text;
  std::string caption;
  unsigned type;
};

// Tests answer the boxes themselves: while a script is set, each box is handed to it instead of
// being shown, and MessageBox answers what the script answers. An empty function shows boxes again.
using MessageBoxScript = std::function<int(const MessageBoxRequest& request)>;
void SetMessageBoxScript(MessageBoxScript script);

}  // namespace ui
