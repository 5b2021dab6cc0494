/*
 * Shows a Qt message box and holds the caller in a ModalLoop until a button is pressed or the quit
 * is posted, then translates the button into an ID value. A posted quit is checked before anything
 * else, so not even a script is asked after it.
 */
#include "app/ui/MessageBox.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "app/ui/ControlWidgets.h"
#include "app/ui/Dialog.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/ModalLoop.h"
#include "app/ui/QtAccess.h"
#include "app/ui/Types.h"

namespace ui {

namespace {

// The type packs two choices: 0x24, for example, splits into 0x04 for the buttons and 0x20 for the
// icon.
constexpr unsigned kButtonMask = 0x0F;
constexpr unsigned kIconMask = 0xF0;

// A box whose answers are Yes and No has no way out but its buttons.
class AnswerBox : public QMessageBox {
 public:
  AnswerBox(QWidget* parent, bool onlyButtons) : QMessageBox(parent), m_bOnlyButtons(onlyButtons) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Qt takes the lone No button as the escape button, so without this Escape would answer No.
    if (m_bOnlyButtons && event->key() == Qt::Key_Escape) return;
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    if (m_bOnlyButtons) {
      // Ignoring the event keeps the window open, also when the close request does not come from a
      // title bar button.
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }

 private:
  bool m_bOnlyButtons;
};

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & kIconMask) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

MessageBoxScript& Script() {
  static MessageBoxScript script;
  return script;
}

}  // namespace

void SetMessageBoxScript(MessageBoxScript script) { Script() = std::move(script); }

int MessageBox(Dialog* owner, const std::string& text, const std::string& caption, unsigned type) {
  if (IsQuitPosted()) return 0;
  if (Script()) {
    const MessageBoxScript script = Script();  // the script may replace itself
    return script(MessageBoxRequest{owner, text, caption, type});
  }
  QWidget* ownerWindow = owner && owner->HasWindow() ? DialogWidgetOf(*owner)->window() : nullptr;
  const bool yesNo = (type & kButtonMask) == MB_YESNO;
  AnswerBox box(ownerWindow, yesNo);
  box.setWindowTitle(detail::ToQString(caption));
  // Otherwise Qt guesses the format, and a text with tags in it could be shown as rich text.
  box.setTextFormat(Qt::PlainText);
  box.setText(detail::ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  box.setIcon(IconOf(type));
  if (yesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setWindowFlag(Qt::WindowCloseButtonHint, false);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  box.setWindowModality(Qt::ApplicationModal);

  // Made before the box is shown, since the constructor registers the loop for EndAll.
  detail::ModalLoop loop;
  bool answered = false;
  QObject::connect(&box, &QMessageBox::finished, [&] {
    answered = true;
    loop.End();
  });
  box.show();
  loop.Run();
  // The loop ended without the box finishing, which is how a posted quit shows here.
  if (!answered) return 0;
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
  }
}

}  // namespace ui
