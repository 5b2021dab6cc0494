// Files that only their plug-in can write: a plug-in that fails, in any way, fails the restore, and
// then nothing on the card is cleared; a record the plug-in cannot be asked about is refused.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>

#include "common/QzException.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/TandrelPluginInterface.h"
#include "platform/ErrorCodes.h"
#include "tests/fatrescue/writer/WriterHarness.h"
#include "tests/support/ImageFile.h"

namespace writertest {
namespace {

// Restores one record whose bytes have to come from a scripted plug-in and checks the error that
// comes back. The fixture fills a card image with random bytes, digests it and gives the control a
// cluster table; addPluginFile then lists a sound record, either a cluster chain or a sector run.
// One suite lets the plug-in fail and compares the card with its digest. The other spoils the
// record or takes the table away first, and checks that the plug-in was not called.
constexpr uint64_t kCardSectors = 256;
constexpr uint64_t kDataStart = 32;
constexpr uint32_t kSectorsPerCluster = 4;

// Both restore methods go through answer(), so one script serves runs and chains alike. The
// analysis methods return fixed values and are not counted.
class ScriptedPlugin final : public TandrelPluginInterface {
 public:
  int checkFileFormat(const unsigned char*, unsigned long) override { return 0; }
  int analyzeFromSector(FileFormatInfoVector&) override { return 0; }
  int analyzeFromCluster(FileFormatClusterInfoVector&) override { return 0; }
  int cancel() override { return 1; }
  int restoreSpecialFileFromSector(uint64_t, uint64_t, uint64_t, const char*, uint64_t) override { return answer(); }
  int restoreSpecialFileFromCluster(FATTableInfo*, uint64_t, uint64_t, const ClusterList*, const char*,
                                    uint64_t) override {
    return answer();
  }

  int answer() {
    // Counted before the script runs, so a script that throws still leaves its call on record.
    ++calls;
    return script();
  }

  // Answers 1 unless a test replaces it; 0 is the answer that the fault table below expects to
  // fail the restore.
  std::function<int()> script = [] { return 1; };
  int calls = 0;
};

class PluginRestore : public WriterTest<> {
 protected:
  void SetUp() override {
    m_image = m_work.file("card.img");
    testsupport::createImage(m_image, kCardSectors * kSectorSize);
    // Random content makes a cleared range show up in the digest; on a blank image, zeros written
    // by mistake would go unnoticed.
    testsupport::writeBytes(m_image, 0, randomBytes(kCardSectors * kSectorSize, 5));
    m_digest = testsupport::fileDigest(m_image);
    m_control.setFATTableInfo(std::make_shared<FATTableInfo>(std::make_shared<FATDataVector>(), kDataStart,
                                                             kSectorsPerCluster, kSectorSize));
  }

  // Lists a record that is valid as it stands, so a test sees just the fault it adds. The record
  // points at the fixture's own plug-in, and the returned reference lets the caller change it
  // before restoring.
  ARCHIVE_FILE_INFO& addPluginFile(bool chain) {
    ARCHIVE_FILE_INFO& record = add(RESTORE_SPECIAL_FILE_FORMAT);
    record.restorePlugin = &m_plugin;
    record.fileSize = 3000;
    record.startOffset = 10;
    if (chain) {
      // Two clusters that are not neighbours, with the file beginning 10 bytes into the second
      // sector of cluster 5. startPosition repeats the first cluster of the list.
      record.clusterList = std::make_shared<ClusterList>(ClusterList{5, 9});
      record.startPosition = 5;
      record.sectorOffset = 1;
    } else {
      record.startPosition = 100;
      record.endLBA = 140;
    }
    return record;
  }

  std::string m_image;
  std::string m_digest;
  ScriptedPlugin m_plugin;
};

// A script together with the error code and origin that the restore has to report for it.
struct PluginFault {
  const char* label;
  std::function<int()> script;
  unsigned long code;
  unsigned long line;
  const char* file;
};

// Found by googletest through argument-dependent lookup, so it has to stay in the namespace of the
// type. It prints the label in place of the raw bytes of the struct.
void PrintTo(const PluginFault& fault, std::ostream* os) { *os << fault.label; }

class PluginFaults : public PluginRestore, public testing::WithParamInterface<std::tuple<PluginFault, bool>> {};

// The restore runs in operator mode, where a successful save zeroes the file's bytes on the card,
// so an unchanged digest proves that the failure came before any clearing. The card object is gone
// before the image is digested.
TEST_P(PluginFaults, FailTheRestoreAndLeaveTheCardAlone) {
  const auto& [fault, chain] = GetParam();
  addPluginFile(chain);
  m_plugin.script = fault.script;
  std::string path = output();
  {
    OpenedCard card(m_image);
    const Raised raised = restore(0, path, 1);
    EXPECT_EQ(raised.code, fault.code);
    EXPECT_EQ(raised.line, fault.line);
    EXPECT_EQ(raised.file, fault.file);
  }
  EXPECT_EQ(m_plugin.calls, 1);
  EXPECT_EQ(testsupport::fileDigest(m_image), m_digest) << "the card was written";
}

// Four faults times two record shapes give eight tests, named like answers_0_chain and
// answers_0_run. An exception of the QzException family keeps its own code and origin, while
// bad_alloc and foreign exceptions come back with a code and origin from the control.
INSTANTIATE_TEST_SUITE_P(
    Faults, PluginFaults,
    testing::Combine(
        testing::Values(PluginFault{"answers_0", [] { return 0; }, ERROR_INVALID_DATA, 870, "ArchiveFileControl.cpp"},
                        PluginFault{"fails_to_write",
                                    []() -> int { throw QzIOException(ERROR_WRITE_FAULT, "ZarnJpgRescue.cpp", 964); },
                                    ERROR_WRITE_FAULT, 964, "ZarnJpgRescue.cpp"},
                        PluginFault{"runs_out_of_memory", []() -> int { throw std::bad_alloc(); },
                                    ERROR_NOT_ENOUGH_MEMORY, 114, "ArchiveFileControl.cpp"},
                        PluginFault{"throws_its_own", []() -> int { throw std::runtime_error("plug-in bug"); },
                                    0xE0000001, 118, "ArchiveFileControl.cpp"}),
        testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<PluginFault, bool>>& param) {
      return std::string(std::get<0>(param.param).label) + (std::get<1>(param.param) ? "_chain" : "_run");
    });

// One change to a sound record or to the control, and the error it has to cause. The control is
// passed too because the missing cluster table is not a property of the record.
struct RecordFault {
  const char* label;
  std::function<void(ARCHIVE_FILE_INFO&, ArchiveFileControl&)> damage;
  unsigned long code;
  unsigned long line;
};

void PrintTo(const RecordFault& fault, std::ostream* os) { *os << fault.label; }

class RecordFaults : public PluginRestore, public testing::WithParamInterface<RecordFault> {};

TEST_P(RecordFaults, AreRefusedBeforeThePluginIsAsked) {
  // The chain form is used throughout, since the cluster faults need a list to spoil.
  GetParam().damage(addPluginFile(true), m_control);
  std::string path = output();
  OpenedCard card(m_image);
  const Raised raised = restore(0, path, 1);
  EXPECT_EQ(raised.code, GetParam().code);
  EXPECT_EQ(raised.line, GetParam().line);
  EXPECT_EQ(m_plugin.calls, 0);
}

// The limits are hit exactly: valid offsets end at kSectorSize - 1, and with 4 sectors to a
// cluster valid sector offsets are 0 to 3, so 4 is the first one refused. FAT numbers its data
// clusters from 2, so cluster 1 lies nowhere on the card.
INSTANTIATE_TEST_SUITE_P(
    Faults, RecordFaults,
    testing::Values(
        RecordFault{"no_plugin", [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) { r.restorePlugin = nullptr; },
                    ERROR_INVALID_PARAMETER, 808},
        RecordFault{"offset_outside_its_sector",
                    [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) { r.startOffset = kSectorSize; },
                    ERROR_INVALID_PARAMETER, 808},
        RecordFault{"empty_cluster_list", [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) { r.clusterList->clear(); },
                    ERROR_INVALID_PARAMETER, 845},
        RecordFault{"sector_offset_of_a_cluster",
                    [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) { r.sectorOffset = kSectorsPerCluster; },
                    ERROR_INVALID_PARAMETER, 845},
        RecordFault{"no_cluster_of_the_card",
                    [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) { r.clusterList->front() = 1; }, ERROR_INVALID_DATA,
                    845},
        RecordFault{"no_cluster_table",
                    [](ARCHIVE_FILE_INFO&, ArchiveFileControl& control) { control.setFATTableInfo(nullptr); },
                    ERROR_NOT_ENOUGH_MEMORY, 850}),
    [](const testing::TestParamInfo<RecordFault>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace writertest
