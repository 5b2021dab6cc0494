#pragma once
// The key hook: every key-down message for a control of a dialog goes to the PreTranslateMessage of
// the dialogs around it, innermost first, before the control sees it (Dialog.h).
#include <QObject>

namespace ui::detail {

class KeyDispatch : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override;
};

}  // namespace ui::detail
