#include "app/ui/ModalLoop.h"

#include <algorithm>
#include <vector>

#include "app/ui/MessageLoop.h"

namespace ui::detail {

namespace {

// The runs going on, innermost last; all on the one GUI thread.
std::vector<ModalLoop*>& Running() {
  static std::vector<ModalLoop*> loops;
  return loops;
}

}  // namespace

ModalLoop::ModalLoop() { Running().push_back(this); }

ModalLoop::~ModalLoop() {
  auto& loops = Running();
  loops.erase(std::remove(loops.begin(), loops.end(), this), loops.end());
}

void ModalLoop::Run() {
  if (m_bEnded || IsQuitPosted()) return;
  m_loop.exec(QEventLoop::DialogExec);
}

void ModalLoop::End() {
  m_bEnded = true;
  m_loop.exit();
}

void ModalLoop::EndAll() {
  for (ModalLoop* loop : Running()) loop->End();
}

}  // namespace ui::detail
