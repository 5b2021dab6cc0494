#pragma once
// The plain values the wizard's windows are described with: rectangles and points in pixels, colours
// as COLORREF, and the numbers that button, check, message-box and key codes have in the dialogs'
// own terms. Nothing here depends on the toolkit underneath.
#include <cstdint>

namespace ui {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  bool operator==(const Size&) const = default;
};

// A rectangle in pixels; right and bottom lie just outside it.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// a * b / c rounded to the nearest integer (halves away from zero), as the Parts compute sizes;
// -1 when c is 0.
int MulDiv(int a, int b, int c);

// A colour as 0x00BBGGRR: 0x0000FF is red, 0xFF0000 blue.
using COLORREF = std::uint32_t;
constexpr COLORREF RGB(unsigned red, unsigned green, unsigned blue) {
  return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16;
}
constexpr unsigned GetRValue(COLORREF c) { return c & 0xFF; }
constexpr unsigned GetGValue(COLORREF c) { return c >> 8 & 0xFF; }
constexpr unsigned GetBValue(COLORREF c) { return c >> 16 & 0xFF; }

// The system colours the dialogs ask for.
enum SystemColor { COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNFACE, COLOR_BTNTEXT };
COLORREF GetSysColor(SystemColor which);

// Commands of a dialog's own: Enter asks for IDOK, Escape and the close box for IDCANCEL.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
// The id of controls no code refers to (lines, fixed labels).
inline constexpr int IDC_STATIC = -1;

// Check states of check boxes.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

// Message-box buttons and icons (combined with |).
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

// Virtual-key codes of key-down messages.
inline constexpr int VK_BACK = 8;
inline constexpr int VK_TAB = 9;
inline constexpr int VK_RETURN = 13;
inline constexpr int VK_SHIFT = 16;
inline constexpr int VK_CONTROL = 17;
inline constexpr int VK_MENU = 18;
inline constexpr int VK_ESCAPE = 27;
inline constexpr int VK_SPACE = 32;
inline constexpr int VK_PRIOR = 33;  // Page Up
inline constexpr int VK_NEXT = 34;   // Page Down
inline constexpr int VK_END = 35;
inline constexpr int VK_HOME = 36;
inline constexpr int VK_LEFT = 37;
inline constexpr int VK_UP = 38;
inline constexpr int VK_RIGHT = 39;
inline constexpr int VK_DOWN = 40;
inline constexpr int VK_INSERT = 45;
inline constexpr int VK_DELETE = 46;
// '0' to '9' and 'A' to 'Z' are their own characters' codes.
inline constexpr int VK_F1 = 112;
inline constexpr int VK_F2 = 113;
inline constexpr int VK_OEM_1 = 186;       // ; and :
inline constexpr int VK_OEM_PLUS = 187;    // = and +
inline constexpr int VK_OEM_COMMA = 188;   // , and <
inline constexpr int VK_OEM_MINUS = 189;   // - and _
inline constexpr int VK_OEM_PERIOD = 190;  // . and >
inline constexpr int VK_OEM_2 = 191;       // / and ?
inline constexpr int VK_OEM_3 = 192;       // ` and ~
inline constexpr int VK_OEM_4 = 219;       // [ and {
inline constexpr int VK_OEM_5 = 220;       // \ and |
inline constexpr int VK_OEM_6 = 221;       // ] and }
inline constexpr int VK_OEM_7 = 222;       // ' and "

// One key-down message, as a dialog's key hook sees it before the dialog handles it. Keys with Alt
// and F10 belong to the menu and are no key-down messages.
struct KeyMessage {
  int key = 0;  // the virtual-key code
  bool shift = false;
  bool control = false;
};

}  // namespace ui
