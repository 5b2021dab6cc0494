#pragma once
// A file written under a name of its own beside its final name and moved there only once it is whole,
// never over a file that exists: until then, and when it never becomes whole, the final name stays
// free and no half-written file is left under it.
#include <memory>
#include <string>

namespace platform {

class PartFile {
 public:
  // Null with lastError() set when something has the final name already (ERROR_FILE_EXISTS).
  static std::unique_ptr<PartFile> beside(const std::string& finalPath);
  // Removes the part unless it was moved into place.
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // The name the writer creates the file under; nothing has it yet.
  const std::string& path() const { return m_partPath; }
  // False with lastError() set when the move fails (ERROR_ALREADY_EXISTS when the final name was
  // taken meanwhile); the part is then removed with this object.
  bool moveIntoPlace();

 private:
  PartFile(std::string finalPath, std::string partPath)
      : m_finalPath(std::move(finalPath)), m_partPath(std::move(partPath)) {}

  std::string m_finalPath;
  std::string m_partPath;
  bool m_moved = false;
};

}  // namespace platform
