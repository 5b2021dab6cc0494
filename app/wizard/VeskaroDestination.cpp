// The checks the wizard makes before it goes on: the temporary folder's free space before each of the
// first three steps, and the destination of step 6 before the save starts.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "app/host/PathFileSystem.h"
#include "app/settings/DefaultFolders.h"
#include "app/wizard/VeskaroApp.h"
#include "app/wizard/VeskaroDlg.h"
#include "app/wizard/WizardMessages.h"
#include "app/wizard/WizardPaths.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxFolderPathAvchd = 215;        // room left below it for the AVCHD tree
constexpr size_t kMaxFolderPath = 241;
constexpr char kWriteTestFile[] = "PELKDMMY.tmp";

// Saving onto the card being rescued overwrites what is still to be found there: the card's disk
// and every partition of it count, however the destination reaches them.
bool LiesOnCard(const std::string& path, char drive) {
  const std::optional<platform::DriveEntry> card = platform::findDrive(drive);
  return card && host::isOnDisk(path, card->diskPath);
}

// The work folder holds the found files' copies and is emptied by every rescue.
bool LiesInWorkFolder(const std::string& path, const std::string& workFolder) {
  std::error_code error;
  const fs::path destination = fs::weakly_canonical(path, error);
  if (error) return false;
  const fs::path work = fs::canonical(workFolder, error);
  if (error) return false;
  return destination == work || LiesInside(destination.string(), work.string());
}

// Writes and removes a file in folder, made new there without following a link.
bool CanWriteInto(const std::string& folder) {
  const std::string file = folder + "/" + kWriteTestFile;
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(file.c_str());
  return true;
}

}  // namespace

bool CVeskaroDlg::CheckTempDriveSpace() {
  uint64_t free = 0;
  if (!host::freeSpaceAvailable(GetTempFolderPath(), free)) return false;
  if (free >= kTempSpaceNeeded) return true;
  ShowMessageById(kMessageTempSpace);
  return false;
}

bool CVeskaroDlg::HasEnoughFreeSpace(const std::string& path, uint64_t needed) {
  uint64_t free = 0;
  return host::freeSpaceAvailable(path, free) && free >= needed;
}

bool CVeskaroDlg::ConfirmCreateSavePath(const std::string& path, bool ask) {
  if (ask && ShowMessageById(kMessageConfirmCreate) == ui::IDNO) return false;
  if (CreateDirectoryPath(path)) return true;
  ShowMessageById(kMessageCreateFailed);
  return false;
}

int CVeskaroDlg::CheckSaveFolder(const std::string& folderName, const std::string& path) {
  std::string folder = path + "/" + folderName;
  if (folder.size() > platform::kMaxPath) return 2;
  folder = QualifiedPath(folder);
  if (folder.size() > (m_bAvchd == 1 ? kMaxFolderPathAvchd : kMaxFolderPath)) return 2;
  bool created = false;
  if (!FileExists(folder)) {
    if (!CreateDirectoryPath(folder)) return 1;
    created = true;
  }
  const auto removeCreated = [&] {
    if (created) rmdir(folder.c_str());
  };
  const std::string numbered = folder + "/" + GetNextFolderNumberText(folder);
  if (!FileExists(numbered) && !CreateDirectoryPath(numbered)) {
    removeCreated();
    return 1;
  }
  const bool writable = CanWriteInto(numbered);
  rmdir(numbered.c_str());
  if (writable) return 0;  // a folder made here stays
  removeCreated();
  return 1;
}

bool CVeskaroDlg::AcceptDestination() {
  const auto refuse = [this](unsigned message) {
    ShowMessageById(message);
    return false;
  };
  m_strSavePath = m_page6.GetDestinationFolder();
  if (m_strSavePath.empty()) return refuse(kMessageNoDestination);
  m_strSaveFolder = m_page6.GetFolderName();
  if (m_strSaveFolder.empty()) return refuse(kMessageNoFolderName);
  const std::string destination = m_strSavePath + "/" + m_strSaveFolder;
  if (LiesOnCard(destination, m_chDrive)) return refuse(kMessageOnRescuedCard);
  if (LiesInWorkFolder(destination, m_controller.getArchiveFolder())) return refuse(kMessageFolderUnusable);
  const std::optional<host::DriveType> type = host::driveTypeOf(destination);
  if (type && *type != host::DriveType::Local) return refuse(kMessageCdOrNetwork);
  if (!FileExists(m_strSavePath) && !ConfirmCreateSavePath(m_strSavePath, true)) return false;
  if (!HasEnoughFreeSpace(m_strSavePath, m_page5.GetCheckedTotalSize())) return refuse(kMessageNoSpace);
  if (!HasFreeFolderNumber(m_strSavePath, m_strSaveFolder)) return refuse(kMessageFolderUnusable);
  switch (CheckSaveFolder(m_strSaveFolder, m_strSavePath)) {
    case 1: return refuse(kMessageFolderUnusable);
    case 2: return refuse(kMessagePathTooLong);
    default: return true;
  }
}
