#pragma once
// The program's message loop as the dialogs see it. A quit posted anywhere ends the program: every
// modal run that is going on ends at once, from the innermost outward, and every modal run started
// later ends as soon as its dialog has been initialised. The quit stays posted for the rest of the
// process; nothing takes it back.
namespace ui {

void PostQuitMessage(int exitCode);
bool IsQuitPosted();
int GetQuitExitCode();  // 0 until a quit is posted

// Dispatches the window messages that are waiting, for at most a tenth of a second, so that a loop
// that polls the controller keeps the windows live and answers the user's clicks. Handlers may run
// inside; none runs once the quit has been posted. Answers false when the quit has been posted.
bool PumpWaitingMessages();

// Waits for that long, dispatching each message as it arrives, so that a pause between two polls
// of the controller leaves the windows as live as the pump does. Answers false when the quit has
// been posted (at once, without waiting).
bool WaitDispatchingMessages(int milliseconds);

}  // namespace ui
