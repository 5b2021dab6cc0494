#pragma once
// The file writer on a list of records of the test's own, with a work folder of its own, and the
// card images it writes from, open in the sector stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fatrescue/ArchiveFileControl.h"
#include "fatrescue/ArchiveFileInfo.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

namespace writertest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kSectorSize = 512;

Bytes fileBytes(const std::string& path);
Bytes randomBytes(size_t length, uint32_t seed);

using testsupport::Raised;
using testsupport::raisedBy;

// A byte range of the card.
struct CardBytes {
  uint64_t offset;
  uint64_t length;
};

// The image as an operator-mode save must leave it: as before, with zeros where the file's bytes were.
Bytes withZeros(Bytes image, const std::vector<CardBytes>& cleared);

// An image file or a disk of the test's behind a drive letter, open in the sector stream.
class OpenedCard {
 public:
  explicit OpenedCard(const std::string& image, std::vector<platform::SectorFault> faults = {});
  explicit OpenedCard(std::shared_ptr<platform::ProvidedDisk> disk);
  ~OpenedCard();
  OpenedCard(const OpenedCard&) = delete;
  OpenedCard& operator=(const OpenedCard&) = delete;

 private:
  testsupport::ScopedDrive m_drive;
};

template <typename Base = testing::Test>
class WriterTest : public Base {
 protected:
  WriterTest() {
    m_control.setArchiveFileList(m_list);
    m_control.setTempFolder(folder().c_str());
  }

  ARCHIVE_FILE_INFO& add(E_RESTORE_TYPE type, const char* name = "PICTURE.JPG") {
    auto record = std::make_shared<ARCHIVE_FILE_INFO>();
    record->restoreType = type;
    std::snprintf(record->fileName, sizeof record->fileName, "%s", name);
    m_list->push_back(record);
    return *record;
  }

  // Writes the record to path; an empty path is filled with the one chosen in the work folder.
  // whole receives whether the writer finished it (false: cancelled).
  Raised restore(unsigned index, std::string& path, int operatorMode = 0, bool* whole = nullptr) {
    m_control.init('W', nullptr, nullptr, operatorMode);
    char buffer[ArchiveFileControl::kPathCapacity] = {};
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    const Raised raised = raisedBy([&] {
      const bool finished = m_control.restoreFile(index, buffer);
      if (whole) *whole = finished;
    });
    path = buffer;
    return raised;
  }

  std::string folder() const { return m_work.path().string() + "/"; }
  std::string output(const std::string& name = "out.bin") const { return m_work.file(name); }

  testsupport::TempDir m_work;
  std::shared_ptr<ArchiveFileVector> m_list = std::make_shared<ArchiveFileVector>();
  ArchiveFileControl m_control;
};

}  // namespace writertest
