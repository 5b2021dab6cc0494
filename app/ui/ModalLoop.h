#pragma once
// A modal run: an event loop that ends when its window is done or when the quit is posted.
#include <QEventLoop>

namespace ui::detail {

class ModalLoop {
 public:
  ModalLoop();
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

  // Runs until End or the quit; at once when either came first.
  void Run();
  void End();

  // Ends every modal run that is going on (the posted quit).
  static void EndAll();

 private:
  QEventLoop m_loop;
  bool m_bEnded = false;
};

}  // namespace ui::detail
