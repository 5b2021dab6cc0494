// A program the spawner tests start: it writes how it was started (its user, groups, environment,
// working folder and arguments, one a line) to <its path>.record. With "--wait" first it waits for
// <its path>.go to appear before it writes, so that a test can tell it was not waited for.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const std::string self = argv[0];
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--wait") {
    first = 2;
    for (int i = 0; i < 3000 && !std::filesystem::exists(self + ".go"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string("(unset)");
  };
  {
    std::ofstream record(self + ".part");
    record << "uid=" << getuid() << " euid=" << geteuid() << "\n";
    record << "gid=" << getgid() << " egid=" << getegid() << "\n";
    record << "groups=" << getgroups(0, nullptr) << "\n";
    for (const char* name : {"HOME", "USER", "DISPLAY", "XAUTHORITY", "XDG_CONFIG_HOME", "SECRET_OF_ROOT"})
      record << name << "=" << variable(name) << "\n";
    record << "cwd=" << std::filesystem::current_path().string() << "\n";
    for (int i = first; i < argc; ++i) record << "arg=" << argv[i] << "\n";
  }
  std::filesystem::rename(self + ".part", self + ".record");
  return 0;
}
