#pragma once
// The settings file of a test's invoking user, read and written as plain text, so that tests see the
// values and types the program stored and can plant values of their own.
#include <map>
#include <string>

#include "tests/app/support/TestUser.h"

namespace testsupport {

class SettingsFile {
 public:
  explicit SettingsFile(const TestUser& user)
      : m_path(user.configFolder() + "/Quor Corporation/Halvorane.ini"), m_user(user) {}

  const std::string& path() const { return m_path; }
  bool exists() const;
  std::string text() const;
  // Every value as the file holds it ("dword:00000001", "sz:PELK"), by name.
  std::map<std::string, std::string> values() const;
  // Writes the file with these values (names as the program gives them), as the user's own.
  void plant(const std::map<std::string, std::string>& values) const;

 private:
  std::string m_path;
  const TestUser& m_user;
};

}  // namespace testsupport
