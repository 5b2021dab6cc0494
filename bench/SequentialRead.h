#pragma once
// The plain sequential read a benchmark compares with, and the dropped page cache that lets each read
// start cold, as the rescue of a real card would.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// False when the page cache cannot be dropped (not root).
inline bool dropPageCache() {
  sync();
  const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool dropped = write(fd, "3", 1) == 1;
  close(fd);
  return dropped;
}

inline void readWithDd(const std::string& path) {
  const std::string command = "dd if='" + path + "' of=/dev/null bs=1M status=none";
  if (std::system(command.c_str()) != 0) std::exit(1);
}
