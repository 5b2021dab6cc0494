#pragma once
// A card with one AVCHD recording on it, found by an AVCHD engine of the test's, for the tests that
// let that engine write the stream through the file writer.
#include <gtest/gtest.h>

#include <memory>

#include "avchd/AvchdRescue.h"
#include "avchd/CSpaceBitmap.h"
#include "tests/avchd/AvchdTestCards.h"
#include "tests/fatrescue/writer/WriterHarness.h"
#include "tests/support/Command.h"

namespace writertest {

inline constexpr uint64_t kStreamSector = 2048;

template <typename Base>
class StreamOnACard : public WriterTest<Base> {
 protected:
  void SetUp() override {
    if (!testsupport::toolAvailable("ffmpeg")) GTEST_SKIP() << "skipped: ffmpeg is not installed";
    m_stream = fileBytes(avchdtest::fixtureStream(avchdtest::firstRecording()));
    m_card.putBytes(m_stream, kStreamSector);
  }

  // The streams an engine made on the open card lists; with no work archive made, it writes them.
  void listStreams() {
    m_engine = std::make_unique<AvchdRescue>();
    m_engine->setOperatorMode(1);
    m_engine->setArchiveFolder(this->folder().c_str());
    m_engine->analyzeStreamFile(std::make_shared<CSpaceBitmap>(m_card.sectors()));
    *this->m_list = *m_engine->getArchiveFileVector();
    ASSERT_EQ(this->m_list->size(), 1u);
    ASSERT_EQ(this->m_list->front()->restoreType, RESTORE_FROM_AVCHD);
  }

  Bytes m_stream;
  avchdtest::CardImage m_card{60000};
  std::unique_ptr<AvchdRescue> m_engine;
};

}  // namespace writertest
