/*
 * Finds a program or library file and reads the version text from a named ELF section in it. A
 * bare library name is first turned into its file name here and looked up among the libraries
 * loaded in this process; a name with a '/' is used directly. ElfFile then opens the file for the
 * length of one lookup. Failures are not reported as errors but show as empty fields in the
 * result.
 */
#include "FileVersion.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

namespace platform {

namespace {

std::string fileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "PelkCommon.DLL" is "libPelkCommon.so" here.
std::string libraryFileName(std::string name) {
  constexpr char kWindowsExtension[] = ".dll";
  // Four characters, without the NUL. A name that is nothing but the extension is left whole.
  constexpr size_t kExtensionLength = sizeof kWindowsExtension - 1;
  if (name.size() > kExtensionLength &&
      strcasecmp(name.c_str() + name.size() - kExtensionLength, kWindowsExtension) == 0)
    name.resize(name.size() - kExtensionLength);
  return "lib" + name + ".so";
}

// The path of the loaded library of that file name, also under its versioned names ("libX.so.1").
std::optional<std::string> loadedLibraryPath(const std::string& fileName) {
  struct Search {
    const std::string& fileName;
    std::optional<std::string> path;
  } search{fileName, std::nullopt};
  // The walk stops at the first callback that returns nonzero, so the first matching library wins.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& wanted = *static_cast<Search*>(data);
        const std::string loaded = fileNameOf(info->dlpi_name ? info->dlpi_name : "");
        // The added dot lets "libX.so.1" match "libX.so" but keeps out "libX.so2".
        if (loaded != wanted.fileName && !loaded.starts_with(wanted.fileName + ".")) return 0;
        wanted.path = info->dlpi_name;
        return 1;
      },
      &search);
  return search.path;
}

class ElfFile {
 public:
  explicit ElfFile(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // libelf requires elf_version before elf_begin; the static makes the call happen once.
    static const bool ready = elf_version(EV_CURRENT) != EV_NONE;
    if (ready && m_fd >= 0) m_elf = elf_begin(m_fd, ELF_C_READ_MMAP, nullptr);
  }
  ~ElfFile() {
    // The ELF handle works on the descriptor, so it ends before the descriptor is closed.
    if (m_elf) elf_end(m_elf);
    if (m_fd >= 0) close(m_fd);
  }
  ElfFile(const ElfFile&) = delete;
  ElfFile& operator=(const ElfFile&) = delete;

  // The text at the start of the named section, up to its first NUL; nothing without such a section.
  std::optional<std::string> sectionText(const char* sectionName) const {
    size_t names = 0;
    if (!m_elf || elf_kind(m_elf) != ELF_K_ELF || elf_getshdrstrndx(m_elf, &names) != 0) return std::nullopt;
    for (Elf_Scn* section = elf_nextscn(m_elf, nullptr); section; section = elf_nextscn(m_elf, section)) {
      GElf_Shdr header;
      if (!gelf_getshdr(section, &header)) continue;
      // A section header holds its name as an offset into the string table found above.
      const char* name = elf_strptr(m_elf, names, header.sh_name);
      if (!name || std::strcmp(name, sectionName) != 0) continue;
      const Elf_Data* data = elf_getdata(section, nullptr);
      if (!data || !data->d_buf) return std::nullopt;
      const char* text = static_cast<const char*>(data->d_buf);
      // The section size bounds the search, so a text without a NUL is still read within the
      // section.
      return std::string(text, strnlen(text, data->d_size));
    }
    return std::nullopt;
  }

 private:
  int m_fd;
  Elf* m_elf = nullptr;
};

}  // namespace

FileVersionInfo fileVersionInfo(const std::string& file) {
  std::optional<std::string> path = file;
  if (file.find('/') == std::string::npos) path = loadedLibraryPath(libraryFileName(file));
  // For a library that is not loaded, the name looked for is returned with an empty version.
  if (!path) return {libraryFileName(file), ""};
  FileVersionInfo info{fileNameOf(*path), ""};
  // A section that is there but holds no text gives "-"; when no text could be obtained the
  // version stays empty.
  if (const auto text = ElfFile(*path).sectionText(HALVOMEND_FILE_VERSION_SECTION)) info.version = text->empty() ? "-" : *text;
  return info;
}

FileVersionInfo programVersionInfo() {
  std::error_code error;
  // The link's target is an absolute path, so fileVersionInfo reads that file without searching
  // the loaded libraries.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return fileVersionInfo(program.string());
}

}  // namespace platform
