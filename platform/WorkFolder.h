#pragma once
// The temporary folder (in place of GetTempPath) and private work folders in it. The temporary
// folder is shared with every user, and the program runs as root: a folder found there is used only
// when it is a real directory (no link), owned by us, that no one else may enter (mode 0700).
#include <memory>
#include <string>

namespace platform {

// $TMPDIR when it names an absolute path, else /tmp; ends in '/'.
std::string temporaryFolder();

// The folder of that name in the temporary folder, created with mode 0700 when missing; its path
// ends in '/'. Empty, with lastError() set, when it cannot be created or fails the checks.
std::string privateWorkFolder(const std::string& name);

// A private work folder that its holder alone uses, for the holder's life: the first of NAME,
// NAME-2, ... NAME-32 in the temporary folder that passes the checks above and that no living holder
// has locked. The lock is an flock of the folder, which the kernel releases when the process ends,
// and which a second holder in the same process does not share. Files a dead holder left in the
// folder are removed when it is taken, and the other folders of the name that nobody holds are
// emptied and removed; a folder of another user, or one that a living holder has, is never touched.
class HeldWorkFolder {
 public:
  // Null with lastError() set when none of the names can be had (ERROR_SHARING_VIOLATION when the
  // last one was held, ERROR_ACCESS_DENIED when it failed the checks).
  static std::unique_ptr<HeldWorkFolder> take(const std::string& name);
  ~HeldWorkFolder();
  HeldWorkFolder(const HeldWorkFolder&) = delete;
  HeldWorkFolder& operator=(const HeldWorkFolder&) = delete;

  // Ends in '/'.
  const std::string& path() const { return m_path; }

 private:
  HeldWorkFolder(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}

  int m_fd;  // the folder, locked
  std::string m_path;
};

}  // namespace platform
