#pragma once
// Every field of a found-file record that makes up a rescue's result, written out in one line, so
// that two rescues of the same card can be compared record by record.
#include <string>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"

namespace testsupport {

std::string recordText(const ARCHIVE_FILE_INFO& record);
std::vector<std::string> recordTexts(const ArchiveFileVector& records);

}  // namespace testsupport
