/*
 * Maps a message id to its icon and button flags by one switch, grouping ids that share a style.
 */
#include "app/wizard/WizardMessages.h"

#include "app/ui/Types.h"

std::optional<unsigned> MessageStyleOf(unsigned id) {
  switch (id) {
    case kMessageScanFailed:
    case kMessageCreateFailed:
    case kMessageSaveFailed:
    case kMessageDiskFull:
    case kMessageTempSpace:
    case kMessageAvchdDiskFull: return ui::MB_ICONERROR;
    case kMessageNoDestination:
    case kMessageNoFolderName:
    case kMessageFolderUnusable:
    case kMessageOnRescuedCard:
    case kMessageNoSpace:
    case kMessageScanCancelled:
    case kMessageSaveAborted:
    case kMessageNoDrive:
    case kMessageDriveNotReady:
    case kMessageCdOrNetwork:
    case kMessagePathTooLong: return ui::MB_ICONWARNING;
    case kMessageQuitRescue:
    case kMessageNothingTicked: return ui::MB_ICONWARNING | ui::MB_YESNO;
    case kMessageConfirmCreate: return ui::MB_ICONINFORMATION | ui::MB_YESNO;
    // An id without a case, such as kMessageConfirmCreateQuestion, has no style, so the caller
    // must test the result before reading it.
    default: return std::nullopt;
  }
}
