#pragma once
// The boot-record analysis of the card in memory, as the file-system engine facade runs it before it
// picks an engine; its exception passes on.
#include <memory>

#include "common/QzSectorStream.h"
#include "fatrescue/BootRecordAnalysis.h"

struct FuzzBootRecords {
  std::shared_ptr<MBRData> mbr = std::make_shared<MBRData>();
  std::shared_ptr<PBRData> pbr = std::make_shared<PBRData>();
  std::shared_ptr<BSRData> bsr = std::make_shared<BSRData>();
};

inline FuzzBootRecords analyzeFuzzBootRecords() {
  FuzzBootRecords records;
  BootRecordAnalysis(QzSectorStream::GetInstance()).analyzeFileSystem(records.mbr, records.pbr, records.bsr);
  return records;
}
