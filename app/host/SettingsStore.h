#pragma once
// The program's settings store: what the registry key of an organisation's application is on Windows,
// an INI file in the invoking user's configuration folder here ("<organization>/<application>.ini",
// where QSettings puts it), also when the program runs as root, and the user's. Every value keeps its
// type: a 32-bit number or a text (QSettings alone would read every value back as text).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace host {

struct StoredValue {
  enum class Type { Number, Text };
  Type type = Type::Text;
  uint32_t number = 0;
  std::string text;
};

class SettingsStore {
 public:
  // Opens the store, creating its folder and an empty file for the user when they are missing.
  // Nothing when it cannot be made, or when anything but a plain file of the user's (a link, say)
  // stands in its place.
  static std::unique_ptr<SettingsStore> open(const std::string& organization, const std::string& application);

  // Nothing for a value the store does not hold.
  std::optional<StoredValue> read(const std::string& name) const;
  // Written to the file at once; false when it cannot be.
  bool writeNumber(const std::string& name, uint32_t number);
  bool writeText(const std::string& name, const std::string& text);

  const std::string& path() const { return m_path; }

 private:
  explicit SettingsStore(std::string path) : m_path(std::move(path)) {}
  bool write(const std::string& name, const std::string& encoded);

  std::string m_path;
};

}  // namespace host
