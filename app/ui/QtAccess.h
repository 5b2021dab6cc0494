#pragma once
// The toolkit's objects behind the layer, for the layer's own sources, the parts that extend it in
// app/ui/, and the tests. Wizard code outside app/ui/ never includes this header.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "app/ui/Dialog.h"
#include "app/ui/Font.h"
#include "app/ui/Picture.h"
#include "app/ui/Types.h"

class QMenuBar;

namespace ui {

class Menu;

// The dialog's window (a dialog of its own) or its widget inside the parent (a child dialog); null
// without a window.
QWidget* DialogWidgetOf(const Dialog& dialog);
// The widget that holds the dialog's controls: the whole dialog below its menu bar.
QWidget* ClientWidgetOf(const Dialog& dialog);
// The widget of the control of id; null when the dialog has none.
QWidget* ItemWidgetOf(const Dialog& dialog, int id);

QColor ToQColor(COLORREF color);
COLORREF ToColorRef(const QColor& color);

struct FontAccess {
  static const QFont& QtFont(const Font& font);
};

struct PictureAccess {
  static const QImage& Image(const Picture& picture);  // a null image without a picture
  static Picture FromImage(QImage image);
  static const QPixmap* ImageAt(const ImageList& images, int index);  // null outside the list
};

// The menu bar widget of a menu made by Menu::CreateMenuBar, its commands going to owner; null for
// a pop-up menu.
QMenuBar* AttachMenuBar(Menu& menu, Dialog& owner);

// Takes back a posted quit, so that the tests of one program can each post their own.
void ClearPostedQuit();

}  // namespace ui
