#include "app/host/SettingsStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSettings>
#include <QStringList>
#include <charconv>
#include <cstdio>

#include "app/host/InvokingUser.h"
#include "app/host/UserFiles.h"

namespace host {

namespace {

// Each value is written with its type, as a .reg file writes it: "dword:0000002a" or "sz:text".
// A value without either prefix (one typed in by hand) is a text.
constexpr char kNumberPrefix[] = "dword:";
constexpr char kTextPrefix[] = "sz:";
constexpr size_t kNumberDigits = 8;

std::string encodeNumber(uint32_t number) {
  char digits[kNumberDigits + 1];
  std::snprintf(digits, sizeof digits, "%08x", number);
  return kNumberPrefix + std::string(digits);
}

StoredValue decode(const std::string& raw) {
  StoredValue value;
  if (raw.starts_with(kNumberPrefix) && raw.size() == sizeof kNumberPrefix - 1 + kNumberDigits) {
    const char* digits = raw.data() + sizeof kNumberPrefix - 1;
    const auto [end, error] = std::from_chars(digits, raw.data() + raw.size(), value.number, 16);
    if (error == std::errc() && end == raw.data() + raw.size()) {
      value.type = StoredValue::Type::Number;
      return value;
    }
  }
  value.text = raw.starts_with(kTextPrefix) ? raw.substr(sizeof kTextPrefix - 1) : raw;
  return value;
}

// The file is made by the program for the user, or is one of the user's.
bool prepareFile(const std::string& folder, const std::string& name) {
  if (!createUserFolders(folder, 0700)) return false;
  const int fd = openUserFile(folder, name, O_RDONLY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

std::unique_ptr<SettingsStore> SettingsStore::open(const std::string& organization, const std::string& application) {
  const std::string config = userConfigFolder();
  if (config.empty()) return nullptr;
  const std::string folder = config + "/" + organization;
  const std::string name = application + ".ini";
  if (!prepareFile(folder, name)) return nullptr;
  return std::unique_ptr<SettingsStore>(new SettingsStore(folder + "/" + name));
}

std::optional<StoredValue> SettingsStore::read(const std::string& name) const {
  const QSettings settings(QString::fromStdString(m_path), QSettings::IniFormat);
  const QVariant value = settings.value(QString::fromStdString(name));
  if (!value.isValid()) return std::nullopt;
  // An unquoted text with commas in it reads back as a list.
  const QString raw = value.typeId() == QMetaType::QStringList ? value.toStringList().join(',') : value.toString();
  return decode(raw.toStdString());
}

bool SettingsStore::writeNumber(const std::string& name, uint32_t number) { return write(name, encodeNumber(number)); }

bool SettingsStore::writeText(const std::string& name, const std::string& text) {
  return write(name, kTextPrefix + text);
}

// QSettings replaces the file with a new one, which the program owns until it is given to the user.
// It follows a link in place of the file: the file is checked again first.
bool SettingsStore::write(const std::string& name, const std::string& encoded) {
  const std::string folder = m_path.substr(0, m_path.rfind('/'));
  if (!prepareFile(folder, m_path.substr(folder.size() + 1))) return false;
  QSettings settings(QString::fromStdString(m_path), QSettings::IniFormat);
  settings.setValue(QString::fromStdString(name), QString::fromStdString(encoded));
  settings.sync();
  return settings.status() == QSettings::NoError && giveToInvokingUser(m_path);
}

}  // namespace host
