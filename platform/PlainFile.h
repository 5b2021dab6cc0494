#pragma once
// A file read or written from start to end, as MFC's file class does it for the database files and
// the stream analysis. A call that fails answers false with lastError() set.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class PlainFile {
 public:
  PlainFile() = default;
  ~PlainFile();
  PlainFile(const PlainFile&) = delete;
  PlainFile& operator=(const PlainFile&) = delete;

  bool openForReading(const std::string& path);
  // Creates the file, or empties an existing one.
  bool createForWriting(const std::string& path);

  // Reads up to length bytes; fewer only at the end of the file.
  bool read(void* buffer, size_t length, size_t& bytesRead);
  bool writeAll(const void* buffer, size_t length);
  // Closes the file; a failure here can be a write that did not reach the disk.
  bool close();

 private:
  int m_fd = -1;
};

}  // namespace platform
