/*
 * Copies the strings and pictures of the loaded library into two maps and answers lookups from
 * those maps alone. Without and With change only the copy, so one test's edits never reach the
 * library or another copy. A string that is not in the map comes back as nullopt, an absent
 * picture as an empty Picture.
 */
#include "tests/app/support/InMemoryResources.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr unsigned kFirstString = 10100;
constexpr unsigned kLastString = 10239;
constexpr unsigned kFirstStepPicture = 5001;
constexpr unsigned kLastStepPicture = 5007;

}  // namespace

const ui::ResourceModule& StandInLibrary() {
  const ui::ResourceModule* library = ui::LoadResourceModule("HalvomendRsrc.dll");
  if (!library) {
    ADD_FAILURE() << "HalvomendRsrc.so does not load from the test program's folder";
    // ADD_FAILURE only records the failure and lets the function go on, so the abort is what keeps
    // the null pointer from being dereferenced below.
    std::abort();
  }
  return *library;
}

InMemoryResources InMemoryResources::StandIn() {
  const ui::ResourceModule& library = StandInLibrary();
  InMemoryResources resources;
  for (unsigned id = kFirstString; id <= kLastString; ++id) {
    // An id without a string gets no entry, so a gap in the library reads just like one made by
    // Without.
    if (auto text = library.LoadString(id)) resources.m_strings[id] = *text;
  }
  for (unsigned id = kFirstStepPicture; id <= kLastStepPicture; ++id) resources.m_bitmaps[id] = library.LoadBitmap(id);
  return resources;
}

InMemoryResources& InMemoryResources::Without(std::initializer_list<unsigned> ids) {
  for (unsigned id : ids) m_strings.erase(id);
  return *this;
}

InMemoryResources& InMemoryResources::With(unsigned id, const std::string& text) {
  m_strings[id] = text;
  return *this;
}

std::optional<std::string> InMemoryResources::LoadString(unsigned id) const {
  const auto text = m_strings.find(id);
  if (text == m_strings.end()) return std::nullopt;
  return text->second;
}

ui::Picture InMemoryResources::LoadBitmap(unsigned id) const {
  const auto bitmap = m_bitmaps.find(id);
  return bitmap == m_bitmaps.end() ? ui::Picture() : bitmap->second;
}
