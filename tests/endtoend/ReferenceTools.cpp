#include "tests/endtoend/ReferenceTools.h"

#include <filesystem>
#include <sstream>

#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/TempDir.h"

namespace endtoend {

namespace {

namespace fs = std::filesystem;
using testsupport::shellQuote;

constexpr size_t kDigestLength = 64;  // hexadecimal digits of a SHA-256 digest

std::string copyInto(const testsupport::TempDir& work, const std::string& image) {
  const std::string copy = work.file("card.img");
  testsupport::runOrFail("cp --sparse=always " + shellQuote(image) + " " + shellQuote(copy));
  return copy;
}

}  // namespace

// PhotoRec writes the streams of a card as thousands of pieces: one sha256sum reads them all, as
// one process a file would take minutes on a busy machine. A line is "DIGEST  PATH", with a
// backslash in front where sha256sum escaped a backslash or a line break in the path.
Recovered digestsBelow(const std::string& folder) {
  Recovered digests;
  if (!fs::exists(folder)) return digests;
  const std::string listing =
      testsupport::runOrFail("find " + shellQuote(folder) + " -type f -print0 | xargs -0 -r sha256sum");
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '\\') line.erase(0, 1);
    if (line.size() <= kDigestLength + 2) continue;
    digests.emplace(line.substr(0, kDigestLength), fs::path(line.substr(kDigestLength + 2)).filename().string());
  }
  return digests;
}

// A card without a file system it knows gives nothing, and a failure status.
Recovered recoveredBySleuthKit(const std::string& image) {
  testsupport::TempDir work;
  const std::string copy = copyInto(work, image);
  testsupport::runCommand("tsk_recover -e " + shellQuote(copy) + " " + shellQuote(work.file("out")) +
                          " >/dev/null 2>&1");
  return digestsBelow(work.file("out"));
}

// PhotoRec writes its log into the current folder and its finds into out.1, out.2, ... It stops at a
// key on its standard input and then waits in its menu, so it reads none.
Recovered recoveredByPhotoRec(const std::string& image) {
  testsupport::TempDir work;
  const std::string copy = copyInto(work, image);
  testsupport::runOrFail("cd " + shellQuote(work.path().string()) + " && photorec /log /d out /cmd " +
                         shellQuote(copy) +
                         " partition_none,fileopt,everything,enable,wholespace,search </dev/null >/dev/null 2>&1");
  Recovered found;
  for (const auto& entry : fs::directory_iterator(work.path()))
    if (entry.is_directory() && entry.path().filename().string().rfind("out.", 0) == 0)
      found.merge(digestsBelow(entry.path().string()));
  for (auto it = found.begin(); it != found.end();) it = it->second == "report.xml" ? found.erase(it) : std::next(it);
  return found;
}

}  // namespace endtoend
