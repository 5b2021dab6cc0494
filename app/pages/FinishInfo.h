#pragma once
// How a run of the wizard ended, as the finish page reports it.

enum RescueResult : int {
  RESULT_NONE = 0,                 // a free-space check failed, or the scan listed nothing
  RESULT_SAVED = 1,                // the save ran (and ended normally)
  RESULT_CANCELLED = 2,            // cancelled on the result or destination page, or before any file was saved
  RESULT_SAVE_ERROR = 3,           // saving failed at the first file
  RESULT_SAVE_ERROR_PARTIAL = 4,   // saving failed after at least one file
  RESULT_ABORTED_PARTIAL = 5,      // saving was aborted after at least one file
};

struct FinishInfo {
  int nResult = RESULT_NONE;
  int nSaved = 0;          // files saved
  int bDispFolder = 0;     // the "open the folder" box starts ticked
  int bSpecialFolder = 0;  // AVCHD streams or multi-picture files went into their own folders
};
