#pragma once
// The archive pass of the file-system engines: copies the data of their found files, as far as the
// size limit allows, into the work archive "FAT%04d.BIN", and publishes each record it visits. A
// function of its inputs, so that both engines run the same pass with their own cluster mapping,
// cancel flag and the source lines their failures name.
#include <cstdint>
#include <functional>
#include <string>

#include "fatrescue/ArchiveFileInfo.h"

// 1 when a file of fileSize bytes still fits into the archive set below the limit:
// (number - 1) x limit + currentLength + fileSize < limit x count, without any sum wrapping.
int isArchivable(uint64_t currentLength, uint64_t fileSize, uint32_t archiveNumber, uint32_t limit, uint32_t count);

// The source file and lines that the pass's failures name: those of the engine that runs it.
struct ArchivePassSource {
  const char* file = nullptr;
  unsigned long createLine = 0;  // the archive cannot be created (its path too long among the causes)
  unsigned long lengthLine = 0;  // the archive's length cannot be asked
  unsigned long writeLine = 0;   // a write fails; a full disk is 112
  unsigned long memoryLine = 0;  // no memory for the cluster buffer
};

struct ArchivePassInputs {
  ArchiveFileVector records;                             // the engine's list as it stood when the pass began
  std::function<bool()> cancelled = [] { return false; };  // polled before each cluster (and record)
  bool cancelBeforeEachRecord = true;
  std::function<uint64_t(uint32_t cluster)> clusterToLBA;
  uint32_t sectorsPerCluster = 0;
  uint32_t limit = 0;  // the archive file size limit in bytes; 0 archives nothing
  uint32_t count = 1;
  uint32_t number = 1;
  std::string folder;  // the work folder, ending in a separator
  ArchivePassSource source;
};

// Throws QzIOException on a failed creation or write (the record being copied keeps its restore
// type) and passes on a card read that the defect retry does not recover.
void runArchivePass(const ArchivePassInputs& inputs);
