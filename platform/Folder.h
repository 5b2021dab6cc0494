#pragma once
// A folder held open by its descriptor, so that what is made in it lands in it, whatever links are
// planted on the way: the folders below it are made or entered one name at a time without following
// a link, files are created new (never over one that exists), and files moved into it never replace
// one. A call that fails answers false (or null) with lastError() set.
#include <memory>
#include <string>

#include "FileHandle.h"

namespace platform {

class Folder {
 public:
  // The folder at path; links on the way to it are followed (it is the one the user chose).
  static std::unique_ptr<Folder> open(const std::string& path);
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The folders of a relative path below this one ('/' or '\' between the names), each made when
  // missing; a link or a file where a folder should be fails.
  std::unique_ptr<Folder> enterOrMake(const std::string& relative) const;
  // A new file of that name in this folder (FileHandle::createNew).
  std::unique_ptr<FileHandle> createFile(const std::string& name) const;
  // Moves the file at source (a path of its own) into this folder under the name, replacing nothing.
  bool moveInto(const std::string& source, const std::string& name) const;

  // The path the folder was reached by.
  const std::string& path() const { return m_path; }

 private:
  Folder(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  std::unique_ptr<Folder> enterOrMakeOne(const std::string& name) const;

  int m_fd;
  std::string m_path;
};

}  // namespace platform
