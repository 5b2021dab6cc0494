#pragma once
// The messages of the main dialog: the resource library's string ids and the style each is shown in.
#include <optional>

enum WizardMessageId : unsigned {
  kMessageScanFailed = 10202,
  kMessageNoDestination = 10203,
  kMessageNoFolderName = 10204,
  kMessageFolderUnusable = 10205,
  kMessageCreateFailed = 10207,
  kMessageOnRescuedCard = 10208,
  kMessageNoSpace = 10209,
  kMessageSaveFailed = 10211,
  kMessageScanCancelled = 10212,
  kMessageQuitRescue = 10213,
  kMessageSaveAborted = 10215,
  kMessageNoDrive = 10216,
  kMessageNothingTicked = 10218,
  kMessageConfirmCreate = 10219,
  kMessageConfirmCreateQuestion = 10220,
  kMessageDriveNotReady = 10221,
  kMessageCdOrNetwork = 10223,
  kMessageDiskFull = 10224,
  kMessageTempSpace = 10226,
  kMessagePathTooLong = 10237,
  kMessageAvchdDiskFull = 10238,
};

// The icon and buttons of a message (ui::MB_...); none for an id the dialog does not show.
std::optional<unsigned> MessageStyleOf(unsigned id);
