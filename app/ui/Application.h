#pragma once
// The program's windowing: one Application for the life of the program, made before any dialog.
// Dialogs then run modally one after another (Dialog::DoModal); the program ends when its start-up
// code returns, or when a quit has been posted (MessageLoop.h).
#include <exception>
#include <functional>
#include <memory>

namespace ui {

class Application {
 public:
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

 private:
  struct Data;
  std::unique_ptr<Data> m_data;
};

// What happens to an exception that escapes a dialog's handler: the layer catches it there, as the
// last guard, so that it never crosses the toolkit's event dispatch, and hands it here. By default
// it is written to the standard error.
void SetUnhandledExceptionHandler(std::function<void(std::exception_ptr)> handler);

}  // namespace ui
