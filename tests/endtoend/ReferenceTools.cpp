#include "tests/endtoend/ReferenceTools.h"

#include <filesystem>

#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/TempDir.h"

namespace endtoend {

namespace {

namespace fs = std::filesystem;
using testsupport::shellQuote;

std::string copyInto(const testsupport::TempDir& work, const std::string& image) {
  const std::string copy = work.file("card.img");
  testsupport::runOrFail("cp --sparse=always " + shellQuote(image) + " " + shellQuote(copy));
  return copy;
}

}  // namespace

Recovered digestsBelow(const std::string& folder) {
  Recovered digests;
  if (!fs::exists(folder)) return digests;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      digests.emplace(testsupport::fileDigest(entry.path().string()), entry.path().filename().string());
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
