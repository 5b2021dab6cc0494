/*
 * Flattens a record into one labelled line, and a list of records into one line each in the same
 * order. Comparing the strings then shows which record differs and in which field.
 */
#include "tests/support/RecordText.h"

#include <sstream>

namespace testsupport {

std::string recordText(const ARCHIVE_FILE_INFO& record) {
  std::ostringstream text;
  text << "name '" << record.fileName << "' long '" << record.longFileName << "' size " << record.fileSize
       << " kind " << record.rescueKind.load() << " restore " << record.restoreType << " at " << record.startPosition
       << " sector offset " << record.sectorOffset << " offset " << record.startOffset << " end " << record.endLBA
       << " archive '" << record.archiveFileName << "' excluded " << record.excluded.load() << " ready "
       << record.ready.load() << " plug-in restore " << record.pluginSectorRestore << record.pluginClusterRestore
       << (record.restorePlugin ? " by a plug-in" : "") << (record.avchdRescue ? " by the salvage" : "") << " clusters";
  // A record with no cluster list gives the same text as one whose list is empty.
  if (record.clusterList)
    for (const uint32_t cluster : *record.clusterList) text << ' ' << cluster;
  return text.str();
}

std::vector<std::string> recordTexts(const ArchiveFileVector& records) {
  std::vector<std::string> texts;
  // A null entry keeps its place as "none", so that the indexes of two lists still match.
  for (const auto& record : records) texts.push_back(record ? recordText(*record) : "none");
  return texts;
}

}  // namespace testsupport
