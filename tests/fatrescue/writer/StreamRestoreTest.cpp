// AVCHD streams the AVCHD engine found on a card, written out by that engine through the file
// writer: the stream as it was recorded; in operator mode its bytes on the card become zeros; while
// the engine writes, the writer's progress is the engine's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ErrorCodes.h"
#include "tests/fatrescue/writer/StreamCard.h"
#include "tests/plugins/jpg/JpegFixtures.h"

namespace writertest {
namespace {

class StreamRestore : public StreamOnACard<testing::TestWithParam<int>> {};

TEST_P(StreamRestore, WritesTheStreamAsRecordedAndInOperatorModeClearsIt) {
  const int operatorMode = GetParam();
  const Bytes before = fileBytes(m_card.path());
  std::string path;
  {
    avchdtest::OpenCard card(m_card.path());
    listStreams();
    ASSERT_EQ(restore(0, path, operatorMode).code, 0u);
  }
  EXPECT_EQ(path, folder() + "PELKWORK.MTS") << "a stream is named \".MTS\"";
  EXPECT_TRUE(fileBytes(path) == m_stream) << "the restored stream is not the recorded one";
  EXPECT_EQ(m_control.getRestoreProgress(), 99u);
  const Bytes expected = operatorMode ? withZeros(before, {{kStreamSector * kSectorSize, m_stream.size()}}) : before;
  EXPECT_TRUE(fileBytes(m_card.path()) == expected) << "the card holds other changes than the stream cleared";
}

INSTANTIATE_TEST_SUITE_P(OperatorMode, StreamRestore, testing::Values(0, 1));

class StreamProgress : public StreamOnACard<testing::Test> {};

TEST_F(StreamProgress, IsTheEngineOwnWhileItWrites) {
  auto disk = std::make_shared<jpegtest::RecordingCard>(fileBytes(m_card.path()));
  OpenedCard card(disk);
  listStreams();
  std::vector<uint32_t> seen;
  disk->beforeRead = [&] { seen.push_back(m_control.getRestoreProgress()); };
  std::string path = output("stream.MTS");
  ASSERT_EQ(restore(0, path).code, 0u);
  ASSERT_GT(seen.size(), 2u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.back(), 0u) << "the progress was not the engine's";
  EXPECT_LE(seen.back(), 90u);
  EXPECT_EQ(m_control.getRestoreProgress(), 99u);
}

// The stream saved in operator mode is zeros on the card: saving it again, or a file listed over the
// same sectors, is refused rather than written as zeros and answered with success.
TEST_F(StreamProgress, BytesTheStreamsSaveZeroedAreNotSavedAgain) {
  avchdtest::OpenCard card(m_card.path());
  listStreams();
  ARCHIVE_FILE_INFO& listed = add(RESTORE_FROM_SECTOR, "00000.MTS");
  listed.startPosition = kStreamSector + 1;
  listed.fileSize = 4096;
  std::string first = output("first.MTS");
  ASSERT_EQ(restore(0, first, 1).code, 0u);
  EXPECT_TRUE(fileBytes(first) == m_stream);
  std::string again = output("again.MTS");
  const Raised stream = restore(0, again, 1);
  EXPECT_EQ(stream.code, ERROR_INVALID_DATA);
  EXPECT_EQ(stream.file, "OutputManager.cpp");
  std::string overlapping = output("listed.MTS");
  EXPECT_EQ(restore(1, overlapping, 1).code, ERROR_INVALID_DATA);
  EXPECT_FALSE(std::filesystem::exists(overlapping));
}

TEST_F(StreamProgress, ARecordWithoutItsEngineIsRefused) {
  avchdtest::OpenCard card(m_card.path());
  listStreams();
  m_list->front()->avchdRescue = nullptr;
  std::string path = output("stream.MTS");
  const Raised raised = restore(0, path);
  EXPECT_EQ(raised.code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(raised.line, 1060u);
}

}  // namespace
}  // namespace writertest
