/*
 * Starts Qt with the settings the dialogs rely on: one style, one default font and a key filter
 * over the whole application.
 */
#include "app/ui/Application.h"

#include <QApplication>
#include <QScreen>
#include <QStyleFactory>

#include "app/ui/KeyDispatch.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace {

// The font of message boxes and menus: the dialogs' own template font.
constexpr char kSystemFace[] = "MS Shell Dlg";
constexpr int kSystemPoints = 9;

}  // namespace

// Members are built in this order and destroyed in reverse, so the QApplication exists before the
// key filter and outlives it.
struct Application::Data {
  QApplication application;
  detail::KeyDispatch keys;
  Data(int& argc, char** argv) : application(argc, argv) {}
};

Application::Application(int& argc, char** argv) : m_data(std::make_unique<Data>(argc, argv)) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Dialogs run one after another, so closing one may leave no window open; that must not end the
  // program.
  QApplication::setQuitOnLastWindowClosed(false);
  // Points become pixels at 72 points to the inch: at 96 pixels per inch, 9 points give 12.
  const int pixelsPerInch = qRound(QApplication::primaryScreen()->logicalDotsPerInchY());
  QApplication::setFont(FontAccess::QtFont(Font(MulDiv(kSystemPoints, pixelsPerInch, 72), FW_NORMAL, kSystemFace)));
  m_data->application.installEventFilter(&m_data->keys);
}

Application::~Application() { m_data->application.removeEventFilter(&m_data->keys); }

}  // namespace ui
