/*
 * Creates, reads, patches and checksums image files, opening the file anew on each call; the first
 * three throw std::runtime_error on failure.
 */
#include "tests/support/ImageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/Shell.h"

namespace testsupport {

void createImage(const std::string& path, uint64_t bytes) {
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  // Extending the emptied file writes no data, so a large image takes up little disk space.
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) throw std::runtime_error("cannot create " + path);
  close(fd);
}

std::vector<uint8_t> readBytes(const std::string& path, uint64_t offset, size_t length) {
  std::vector<uint8_t> bytes(length);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  const ssize_t got = pread(fd, bytes.data(), length, static_cast<off_t>(offset));
  close(fd);
  if (got < 0) throw std::runtime_error("cannot read " + path);
  // A read that reaches the end of the file returns fewer bytes than asked, and none from beyond
  // it.
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

void writeBytes(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  const ssize_t put = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  close(fd);
  // A partial write counts as a failure too.
  if (put != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("cannot write " + path);
}

std::string fileDigest(const std::string& path) {
  const CommandResult result = runCommand("sha256sum " + shellQuote(path));
  // sha256sum prints the digest, then a space and the name; only the digest is kept.
  return result.output.substr(0, result.output.find(' '));
}

}  // namespace testsupport
