#pragma once
// The window behind a ui::Dialog: a QDialog that holds the menu bar and the client widget with the
// controls, and through which every call into the dialog's handlers goes (Dispatch). When the
// dialog lets go of its window (DestroyWindow, or the dialog object ends) the window forgets it, so
// that nothing reaches a dialog that has gone, also from a window that is deleted later.
#include <QDialog>
#include <QPointer>

#include <map>
#include <vector>

#include "app/ui/Dialog.h"
#include "app/ui/HandlerGuard.h"

class QMenuBar;
class QTimer;

namespace ui::detail {

class ModalLoop;

class DialogWidget : public QDialog {
 public:
  DialogWidget(Dialog& dialog, QWidget* parent);
  ~DialogWidget() override;

  Dialog* GetDialog() const { return m_dialog; }
  QWidget* Client() const { return m_client; }
  QWidget* Item(int id) const;
  ControlKind KindOf(int id) const;
  // The id of the control of this dialog that widget belongs to; 0 for none.
  int IdOf(const QWidget* widget) const;
  // The controls in template order.
  const std::vector<std::pair<int, QPointer<QWidget>>>& Items() const { return m_items; }

  void SetMenuBar(QMenuBar* bar);
  void SetClientSize(QSize size);
  // The menu bar along the top, the client area below it; at once, also while hidden.
  void LayOut();
  void MoveFocus(bool next) { focusNextPrevChild(next); }
  void SetTimer(int id, int milliseconds);
  void KillTimer(int id);

  ModalLoop* modalLoop = nullptr;

  // Calls into the dialog's handler, guarded; nothing once the dialog has let go of the window.
  template <class Handler>
  void Dispatch(Handler&& handler) {
    if (!m_dialog) return;
    Dialog& dialog = *m_dialog;
    ++m_nDispatching;
    Guard([&] { handler(dialog); });
    --m_nDispatching;
  }
  bool IsDispatching() const { return m_nDispatching > 0; }
  void ForgetDialog();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void Build(const DialogTemplate& dialogTemplate);
  void AddControl(const ControlTemplate& control);
  int MenuBarHeight() const;

  Dialog* m_dialog;
  QWidget* m_client;
  QPointer<QMenuBar> m_menuBar;
  std::vector<std::pair<int, QPointer<QWidget>>> m_items;
  std::map<int, ControlKind> m_kinds;
  std::map<int, QTimer*> m_timers;
  int m_nDispatching = 0;
};

// The window of a dialog, null without one.
DialogWidget* WidgetOf(const Dialog& dialog);
// The innermost dialog window that widget lies in, within its own top-level window.
DialogWidget* DialogWidgetAround(QWidget* widget);

}  // namespace ui::detail
