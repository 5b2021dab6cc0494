// The work folder beside the user's temporary files and the work archives in it.
#include <cstdio>

#include "controller/TandrelController.h"
#include "platform/LastError.h"
#include "platform/WorkFolder.h"

namespace {

constexpr const char* kWorkFolderName = "__Halvomend";

}  // namespace

// The temporary folder is shared with every user and the program runs as root, so only a private
// folder of our own is used, and one that this controller alone holds for its life: the archives of
// two rescues at once (two programs, or two controllers in one) never share a name. Without one there
// is no work folder and a rescue fails with the reason.
void TandrelController::createArchiveFolder() {
  m_workFolder = platform::HeldWorkFolder::take(kWorkFolderName);
  if (m_workFolder) m_archiveFolder = m_workFolder->path();
  else m_archiveFolderError = platform::lastError();
}

void TandrelController::deleteArchiveFiles() const {
  if (m_archiveFolder.empty()) return;
  for (uint32_t n = 1; n <= m_archiveFileCount; ++n) {
    for (const char* format : {kFATArchiveNameFormat, kFileArchiveNameFormat, kAvchdArchiveNameFormat}) {
      char name[ARCHIVE_FILE_INFO::kArchiveNameCapacity];
      std::snprintf(name, sizeof name, format, static_cast<int>(n));
      std::remove((m_archiveFolder + name).c_str());
    }
  }
}
