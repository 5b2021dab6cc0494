/*
 * Presents a settings store as if it were the registry. Reads turn the stored value into
 * registry-style bytes and then check only their length, so the value's type counts through its
 * size alone. Writes hand the number or text straight to the store. A malformed key, a null value
 * name or a store that does not open gives false.
 */
#include "app/settings/Registry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/host/SettingsStore.h"

namespace {

constexpr char kSoftware[] = "Software\\";
constexpr unsigned kDwordSize = 4;

// "Software\<organization>\<application>" is the store of that application.
std::unique_ptr<host::SettingsStore> openKey(const char* key) {
  const std::string path = key ? key : "";
  if (!path.starts_with(kSoftware)) return nullptr;
  const std::string rest = path.substr(sizeof kSoftware - 1);
  const size_t separator = rest.find('\\');
  if (separator == std::string::npos) return nullptr;
  const std::string organization = rest.substr(0, separator);
  const std::string application = rest.substr(separator + 1);
  // Splitting at the first backslash leaves any further one in the application name, so
  // "Software\A\B\C" yields "A" and "B\C" and is refused here.
  for (const std::string& name : {organization, application})
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return nullptr;
  return host::SettingsStore::open(organization, application);
}

// The bytes the registry would hold for the value.
std::string registryData(const host::StoredValue& value) {
  if (value.type == host::StoredValue::Type::Number) {
    std::string data(kDwordSize, '\0');
    // Lowest byte first: 0x01020304 becomes 04 03 02 01, which the memcpy in ReadRegistryDword
    // turns back into the same number on a little-endian machine.
    for (unsigned i = 0; i < kDwordSize; ++i) data[i] = static_cast<char>(value.number >> (8 * i));
    return data;
  }
  std::string data = value.text;
  // The added byte is the terminator. "abc" is padded with zeros to 260 bytes, while a text of 300
  // gives 301 and is later refused.
  data.resize(std::max<size_t>(data.size() + 1, kRegistryStringSize), '\0');
  return data;
}

std::optional<std::string> readData(const char* key, const char* value) {
  const auto store = openKey(key);
  if (!store || !value) return std::nullopt;
  const auto stored = store->read(value);
  if (!stored) return std::nullopt;
  return registryData(*stored);
}

}  // namespace

bool ReadRegistryDword(const char* key, const char* value, uint32_t* out) {
  const auto data = readData(key, value);
  // A number gives exactly 4 bytes and fills *out. Even an empty text gives 260, so it fails
  // before out is touched.
  if (!data || data->size() > kDwordSize) return false;
  std::memcpy(out, data->data(), data->size());
  return true;
}

bool ReadRegistryString(const char* value, char out[kRegistryStringSize]) {
  const auto data = readData(kSettingsKey, value);
  if (!data || data->size() > kRegistryStringSize) return false;
  // A stored number is readable too: 65 has the bytes 41 00 00 00 and gives "A". The limit of 259
  // keeps the last place in out for the terminator.
  const size_t length = strnlen(data->data(), std::min<size_t>(data->size(), kRegistryStringSize - 1));
  std::memcpy(out, data->data(), length);
  out[length] = '\0';
  return true;
}

bool WriteRegistryDword(const char* key, const char* value, uint32_t data) {
  const auto store = openKey(key);
  return store && value && store->writeNumber(value, data);
}

bool WriteRegistryString(const char* value, const char* text) {
  if (!text || std::strlen(text) >= kRegistryStringSize) return false;
  const auto store = openKey(kSettingsKey);
  return store && value && store->writeText(value, text);
}
