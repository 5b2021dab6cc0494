#pragma once
// What a user does in the program's windows, one step after another: a step waits until the
// windows are in its state, then its window is photographed and the step acts on it. The steps are
// polled every 50 ms from whatever event loop runs (the wizard's modal run, its scan and save loops,
// a message box, the folder browser), and each act runs in a turn of the loop of its own, so that
// an act that starts a modal run or a loop lets the next step wait inside it. Nothing waits for a
// fixed time: a step that never comes is ended by the test's watchdog, and once a step has failed
// fatally the script posts the quit that ends every modal run.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace endtoend {

struct UserStep {
  std::string name;                // of the step and of its screenshot
  std::function<QWidget*()> ready;  // the window to photograph once the step's state is there, else null
  std::function<void()> act;
  // A state that may pass too quickly to be seen (a short scan, a short save): passed over when
  // the next step is ready first.
  bool transient = false;
};

class UserScript {
 public:
  explicit UserScript(std::vector<UserStep> steps);
  ~UserScript();
  UserScript(const UserScript&) = delete;
  UserScript& operator=(const UserScript&) = delete;

  // Begins polling; the test then starts the program.
  void Start();
  bool Finished() const;
  // The name of the step waited for, "" once all are done.
  std::string Waiting() const;
  // The steps passed over and the screenshots that could not be written, for the test to report.
  std::vector<std::string> Skipped() const;
  std::vector<std::string> Unphotographed() const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

// The visible, exposed top-level window for which accept answers true, or null.
QWidget* ShownWindow(const std::function<bool(QWidget*)>& accept);

}  // namespace endtoend
