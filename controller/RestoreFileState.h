#pragma once
// How the last save or restore that ran on the single-file restore worker stands. Once
// getRestoreFileProgress has answered 100, it tells a file written whole from one a cancel stopped.

enum class RestoreFileState {
  None,       // no restore worker has been started
  Running,
  Finished,   // the file is whole under its name
  Cancelled,  // a cancel stopped it; nothing is left under its name
  Failed,     // getRestoreFileProgress throws its error; nothing is left under its name
};
