#pragma once
// Dialog templates: a dialog described as a table of controls placed in dialog units, built into a
// window without a layout manager. Dialog units are converted with the base units pinned at 8 x 16
// pixels (one unit is 2 x 2 pixels), so that the pixel constants the dialogs use at run time fit
// the templates whatever the fonts measure.
#include <span>

#include "app/ui/Types.h"

namespace ui {

inline constexpr int kDialogBaseUnitX = 8;
inline constexpr int kDialogBaseUnitY = 16;

enum class ControlKind {
  Static,         // text, word-wrapped, top-aligned
  Picture,        // a static that shows a bitmap at the bitmap's own size, from its top-left corner
  Line,           // an etched horizontal line
  PushButton,     // a button whose click is a command of its id
  DefPushButton,  // the dialog's default button: Enter elsewhere presses it
  CheckBox,       // an automatic check box; a click toggles it and is a command of its id
  GroupBox,       // a frame with a title, behind the controls it encloses
  Edit,           // a text field
  ListView,       // a list of rows with columns (ListView.h)
  ProgressBar,    // ProgressBar in Controls.h
  Animation,      // Animation in Controls.h
  TrackBar,       // Slider in Controls.h
};

// Control styles (combined with |). The names are those of the resource scripts the Parts describe;
// the values are this layer's own.
inline constexpr unsigned SS_CENTER = 1u << 0;        // static: centred text
inline constexpr unsigned SS_RIGHT = 1u << 1;         // static: right-aligned text
inline constexpr unsigned WS_EX_CLIENTEDGE = 1u << 2;  // a sunken edge
inline constexpr unsigned WS_BORDER = 1u << 3;        // edit, list view: a frame
inline constexpr unsigned WS_TABSTOP = 1u << 4;       // Tab stops at it
inline constexpr unsigned ES_READONLY = 1u << 5;
inline constexpr unsigned ES_AUTOHSCROLL = 1u << 6;
inline constexpr unsigned ES_MULTILINE = 1u << 7;
inline constexpr unsigned LVS_REPORT = 1u << 8;  // list view: rows with column headers
inline constexpr unsigned LVS_ICON = 1u << 9;    // list view: tiles with a label under a picture
inline constexpr unsigned LVS_SINGLESEL = 1u << 10;
inline constexpr unsigned LVS_EDITLABELS = 1u << 11;
inline constexpr unsigned ACS_CENTER = 1u << 12;       // animation: centred in the control
inline constexpr unsigned ACS_TRANSPARENT = 1u << 13;  // animation: the dialog shows through
inline constexpr unsigned TBS_NOTICKS = 1u << 15;
inline constexpr unsigned WS_DISABLED = 1u << 16;
inline constexpr unsigned WS_HIDDEN = 1u << 17;  // not visible at creation

// Dialog styles. A window of its own without WS_THICKFRAME has a frame that cannot be sized.
inline constexpr unsigned WS_POPUP = 1u << 0;        // a window of its own (the default)
inline constexpr unsigned WS_CHILD = 1u << 1;        // placed inside its parent's client area
inline constexpr unsigned WS_CAPTION = 1u << 2;      // a title bar
inline constexpr unsigned WS_SYSMENU = 1u << 3;      // a close box in the title bar
inline constexpr unsigned DS_MODALFRAME = 1u << 4;   // a frame that cannot be sized
inline constexpr unsigned WS_THICKFRAME = 1u << 5;   // a frame that can be sized
inline constexpr unsigned WS_MAXIMIZEBOX = 1u << 6;  // a maximise box
inline constexpr unsigned WS_EX_TOOLWINDOW = 1u << 7;
inline constexpr unsigned WS_VISIBLE = 1u << 10;  // a modeless dialog shows itself once created

struct ControlTemplate {
  int id;
  ControlKind kind;
  unsigned style;
  int x, y, cx, cy;  // dialog units
  const char* text;  // UTF-8; the title of a button, check box or group box, or a static's text
};

struct DialogTemplate {
  unsigned id;
  unsigned style;
  int cx, cy;            // the client area, in dialog units
  const char* caption;   // UTF-8
  const char* fontFace;  // as the Parts name it; the layer maps it to an installed font
  int fontPoints;
  std::span<const ControlTemplate> controls;  // in tab order
};

// The pixel rectangle of a template rectangle in dialog units.
Rect DialogUnitsToPixels(int x, int y, int cx, int cy);

}  // namespace ui
