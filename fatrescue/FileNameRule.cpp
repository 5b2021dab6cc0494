/*
 * Tests a name in rising order of effort: its length, its last character, each character, and
 * finally the reserved device names, which are compared without regard to case.
 */
#include "fatrescue/FileNameRule.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr size_t kLongestName = 255;
constexpr std::string_view kForbidden = "<>:\"/\\|?*";

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // The unsigned parameters matter: toupper is undefined for negative values other than EOF. Names
  // of different length compare unequal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::toupper(x) == std::toupper(y);
  });
}

// The device names stay reserved whatever follows the first dot, and blanks before it do not count.
bool isReservedDeviceName(std::string_view name) {
  // Without a dot the whole name is the stem. "nul .tar.gz" gives "nul ", then "nul", and is
  // reserved.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  if (std::any_of(kDevices.begin(), kDevices.end(), [&](std::string_view d) { return sameIgnoringCase(stem, d); }))
    return true;
  // "COM1" goes on to the prefix test, while "COM0" and "COM10" are ordinary names.
  if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
  return sameIgnoringCase(stem.substr(0, 3), "COM") || sameIgnoringCase(stem.substr(0, 3), "LPT");
}

}  // namespace

bool isCreatableFileName(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return false;
  if (name.back() == '.' || name.back() == ' ') return false;  // also "." and ".."
  for (unsigned char c : name)
    if (c < 0x20 || kForbidden.find(static_cast<char>(c)) != std::string_view::npos) return false;
  return !isReservedDeviceName(name);
}
