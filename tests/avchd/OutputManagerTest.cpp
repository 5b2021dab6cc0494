/*
 * Lays 192-byte packets on a card image, describes them as fragments and compares the file that
 * writeChainToFile makes of them with the bytes expected. The fixture owns the card, the fragment
 * list and the writer; a test puts bytes on the card, files a fragment for those sectors and then
 * calls write, which returns the file's content. Expected sizes rest on units of 6144 bytes, which
 * hold 32 packets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "avchd/OutputManager.h"
#include "avchd/SourcePacket.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"
#include "tests/avchd/AvchdTestCards.h"
#include "tests/support/avchd/TsPackets.h"

using namespace avchdtest;
using testsupport::Bytes;

namespace {

// Video packets stamped from firstAts on in the given step.
Bytes packets(int count, uint32_t firstAts, uint32_t step) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) {
    const auto p = testsupport::makePacket({.ats = firstAts + step * static_cast<uint32_t>(i), .pid = testsupport::kPidVideo,
                                            .cc = static_cast<uint8_t>(i)},
                                           Bytes(184, static_cast<uint8_t>(i)));
    bytes.insert(bytes.end(), p.begin(), p.end());
  }
  return bytes;
}

class Writer : public testing::Test {
 protected:
  void SetUp() override { open = std::make_unique<OpenCard>(card.path()); }

  // Files a fragment that is a chain of its own, since chainEnd is set. The list takes it over;
  // the returned pointer lets a test add PAT and PMT copies before writing.
  AVC_FRAGMENT* fragment(uint32_t sector, uint64_t length, uint16_t lead) {
    auto f = std::make_unique<AVC_FRAGMENT>();
    f->startSector = sector;
    f->length = length;
    f->leadLength = lead;
    f->chainEnd = 1;
    return list.append(std::move(f));
  }

  std::vector<uint8_t> write(uint64_t requested, bool* result = nullptr) {
    const std::string path = work.file("out.MTS");
    const bool ok = output.writeChainToFile(list, 0, path.c_str(), requested, 0);
    if (result) *result = ok;
    return fileBytes(path);
  }

  CardImage card{200};
  testsupport::TempDir work;
  std::unique_ptr<OpenCard> open;
  FragmentList list;
  OutputManager output{*QzSectorStream::GetInstance(), 512};
};

}  // namespace

TEST_F(Writer, FirstFragmentGivesTheBytesAfterItsLeadAndTheFileIsFilledTo6144) {
  Bytes onCard(128, 0xEE);
  const Bytes data = packets(12, 5000, 2256);
  onCard.insert(onCard.end(), data.begin(), data.end());
  card.putBytes(onCard, 10);
  fragment(10, 128 + 3 * 512, 128);
  EXPECT_EQ(output.getProgress(), 0u);
  bool ok = false;
  const auto out = write(3 * 512, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(out.size(), 6144u);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 3 * 512, data.begin()));
  // The eighth packet carries 5000 + 7 * 2256 = 20792, so the 24 null packets that fill 4608 bytes
  // run on from 23048.
  const uint32_t last = packetAts(out.data() + 3 * 512 - 192);
  for (uint32_t i = 0; i < (6144 - 3 * 512) / 192; ++i) {
    const uint8_t* p = out.data() + 3 * 512 + i * 192;
    EXPECT_EQ(classifyPacket(p), AVC_PACKET_NULL);
    EXPECT_EQ(packetAts(p), last + 2256 * (i + 1));
    EXPECT_EQ(p[7], 0x10);
  }
  EXPECT_EQ(output.getProgress(), 90u);
}

TEST_F(Writer, FillStampsGoOnInTheLastStepAcrossTheWrap) {
  Bytes data = packets(1, (1u << 30) - 10, 0);
  const Bytes second = packets(1, 20, 0);
  data.insert(data.end(), second.begin(), second.end());
  card.putBytes(data, 20);
  fragment(20, 512, 0);
  // The stamps have 30 bits: from 2^30 - 10 to 20 is a step of 30, hence 50 and 80 in the fill.
  const auto out = write(384);
  ASSERT_EQ(out.size(), 6144u);
  EXPECT_EQ(packetAts(out.data() + 384), 50u);
  EXPECT_EQ(packetAts(out.data() + 384 + 192), 80u);
}

TEST_F(Writer, WholeUnitsGetNoFillAndOddSizesNone) {
  card.putBytes(packets(64, 0, 2256), 30);
  fragment(30, 64 * 192, 0);
  EXPECT_EQ(write(6144).size(), 6144u);
  bool ok = true;
  EXPECT_EQ(write(1000, &ok).size(), 1000u);
  EXPECT_FALSE(ok) << "a size that is not whole packets cannot be filled";
  // One packet is a whole number of packets, but has no second stamp to take a step from; it is
  // written as it is and reported with false.
  EXPECT_EQ(write(192, &ok).size(), 192u);
  EXPECT_FALSE(ok);
}

TEST_F(Writer, ContinuationBeginsWithThePatAndPmtCopies) {
  card.putBytes(packets(32, 0, 2256), 40);
  AVC_FRAGMENT* f = fragment(40, 32 * 192, 0);
  f->hasPatPmt = 1;
  f->patPmt = std::make_unique<PatPmtCopies>();
  f->patPmt->pat = testsupport::makePacket({.pid = testsupport::kPidPat, .pusi = true}, testsupport::psiPayload(testsupport::patSection(1, 0x100)));
  f->patPmt->pmt = testsupport::makePacket({.pid = testsupport::kPidPmt, .pusi = true}, testsupport::psiPayload(testsupport::avchdPmtSection(3, 4)));
  // The request counts the two copies: 384 bytes of them and 6144 from the card make 6528, which
  // the fill brings to 12288.
  const auto out = write(32 * 192 + 384);
  ASSERT_EQ(out.size(), 2u * 6144);
  EXPECT_EQ(classifyPacket(out.data()), AVC_PACKET_PAT);
  EXPECT_EQ(classifyPacket(out.data() + 192), AVC_PACKET_PMT);
  EXPECT_EQ(std::memcmp(out.data() + 384, packets(1, 0, 0).data(), 192), 0);
}

TEST_F(Writer, ChainThatIsNotThereIsRefused) {
  // Gives the line number carried by the exception, which tells the two refusals apart: an empty
  // list, then an ordinal past the one chain filed. 0 means that nothing was thrown.
  const auto refusal = [&](uint32_t ordinal) {
    try {
      output.writeChainToFile(list, ordinal, work.file("x.MTS").c_str(), 6144, 0);
    } catch (const QzIOException& error) {
      EXPECT_EQ(error.getErrorCode(), ERROR_INVALID_PARAMETER);
      return error.getErrorLineNo();
    }
    return 0ul;
  };
  EXPECT_EQ(refusal(0), 47u);
  fragment(50, 512, 0);
  EXPECT_EQ(refusal(1), 54u);
}
