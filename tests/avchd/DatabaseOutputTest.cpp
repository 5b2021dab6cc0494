/*
 * Checks the bit-level writer and the fixed-width fields it takes, without any file. The writer
 * suite runs a small function on a fresh DatabaseOutput and compares both the bytes and the bit
 * count, because the bytes alone cannot tell where the last field ended. The failure suite runs
 * actions that break a width or length rule and expects an exception with a given code and origin.
 * The last test covers assignments that must succeed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avchd/Bslbf.h"
#include "avchd/BslbfChar.h"
#include "avchd/DatabaseOutput.h"
#include "common/QzException.h"
#include "tests/avchd/CaseTable.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct WriterCase {
  std::string name;
  std::function<void(DatabaseOutput&)> write;
  Bytes expected;
  uint32_t bitLength;
};

class BitWriter : public ::testing::TestWithParam<WriterCase> {};

// Unused low bits of the last byte are expected as zero, so four bits still compare as one whole
// byte.
TEST_P(BitWriter, PacksFieldsMostSignificantBitFirst) {
  DatabaseOutput out;
  GetParam().write(out);
  EXPECT_EQ(out.getBytes(), GetParam().expected);
  EXPECT_EQ(out.bitLength(), GetParam().bitLength);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BitWriter,
    ::testing::Values(
        WriterCase{"OneBit", [](DatabaseOutput& o) { o.write(Bslbf<1>(1)); }, {0x80}, 1},
        WriterCase{"OneBitThenThreeBits",
                   [](DatabaseOutput& o) {
                     // A set bit followed by 101 gives 1101, which stands at the top of the byte
                     // as 0xD0.
                     o.write(Bslbf<1>(1));
                     o.write(Bslbf<3>(5));
                   },
                   {0xD0}, 4},
        WriterCase{"EighteenBitsAtBitFourKeepTheirNeighbours",
                   [](DatabaseOutput& o) {
                     o.append({0xA0, 0x00, 0x01});
                     const auto ones = bigEndian32(0x3FFFF);
                     // Overwrites bits 4 to 21 of the 24 already there, taking the low 18 bits of
                     // the four-byte value. The leading 1010 and the trailing 01 must survive,
                     // which gives AF FF FD, and the bit length stays at 24.
                     o.writeBits(18, 4, ones.data(), ones.size());
                   },
                   {0xAF, 0xFF, 0xFD}, 24},
        WriterCase{"FourteenBitsDropHigherBits", [](DatabaseOutput& o) { o.write(Uimsbf<14, uint16_t>{0xFFFF}); },
                   {0xFF, 0xFC}, 14},
        WriterCase{"ThirtyTwoBitLength",
                   [](DatabaseOutput& o) {
                     // The length field is reserved here and filled in by endLength() with the
                     // number of bytes written after it, its own four not included: 4 + 2 = 6.
                     o.beginLength(32);
                     o.write(U32{0x01020304});
                     o.write(U16{0x0506});
                     o.endLength();
                   },
                   {0, 0, 0, 6, 1, 2, 3, 4, 5, 6}, 80},
        WriterCase{"NestedLengths",
                   [](DatabaseOutput& o) {
                     // endLength() closes the innermost open length first. The inner one counts
                     // the two bytes of the value; the outer one counts these and the inner length
                     // byte, which makes 3.
                     o.beginLength(32);
                     o.beginLength(8);
                     o.write(U16{0xABCD});
                     o.endLength();
                     o.endLength();
                   },
                   {0, 0, 0, 3, 2, 0xAB, 0xCD}, 56},
        WriterCase{"SkipFiveBits", [](DatabaseOutput& o) { o.skipBits(5); }, {0x00}, 5},
        WriterCase{"FourCharacters", [](DatabaseOutput& o) { o.writeChars(BslbfChar<4>("HDMV")); },
                   {'H', 'D', 'M', 'V'}, 32},
        WriterCase{"EmptyTextIsZeros", [](DatabaseOutput& o) { o.writeChars(BslbfChar<4>("")); }, {0, 0, 0, 0}, 32},
        WriterCase{"SixteenBitsFromBytes", [](DatabaseOutput& o) { o.write(Bslbf<16>(Bytes{0xFF, 0xFF})); },
                   {0xFF, 0xFF}, 16},
        WriterCase{"SectionAppendedOffTheByteBorder",
                   [](DatabaseOutput& o) {
                     // After four zero bits the appended bytes are shifted by half a byte: FF 81
                     // becomes 0F F8 10, with 20 bits in use.
                     o.skipBits(4);
                     o.append({0xFF, 0x81});
                   },
                   {0x0F, 0xF8, 0x10}, 20}),
    CaseName());

struct FailureCase {
  std::string name;
  std::function<void()> action;
  uint32_t code;
  // The expected origin of the exception is part of the case, so two checks that share a code,
  // such as those in Bslbf.cpp, can be told apart. When a check moves in its source, its case here
  // has to follow.
  std::string file;
  uint32_t line;
};

class FieldChecks : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FieldChecks, ThrowAtTheirSite) {
  const auto& c = GetParam();
  expectThrowsAt(c.action, c.code, c.file, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldChecks,
    ::testing::Values(
        FailureCase{"WideFieldFromOneByte", [] { Bslbf<16> f(uint8_t{1}); }, 0xE0010001, "Bslbf.cpp", 70},
        FailureCase{"ByteAboveTheWidth", [] { Bslbf<4> f(uint8_t{0x10}); }, 0xE0010001, "Bslbf.cpp", 76},
        FailureCase{"VectorOfTheWrongSize", [] { Bslbf<16> f(Bytes{1}); }, 0xE0010001, "Bslbf.cpp", 88},
        FailureCase{"VectorWithABitAboveTheWidth", [] { Bslbf<3> f(Bytes{0x08}); }, 0xE0010001, "Bslbf.cpp", 96},
        FailureCase{"AssignmentAcrossWidths",
                    [] {
                      Bslbf<4> four;
                      // The base reference hides the two widths from the compiler, so the mismatch
                      // is found at run time. The value 8 would fit into four bits; it is the
                      // differing width that is refused.
                      BslbfBits& target = four;
                      target = Bslbf<8>(8);
                    },
                    0xE0010001, "Bslbf.cpp", 128},
        FailureCase{"WideFieldReadAsOneByte", [] { (void)Bslbf<16>().getByte(); }, 0xE0010002, "Bslbf.cpp", 155},
        FailureCase{"TextTooLong", [] { BslbfChar<4> f("HDMVX"); }, 0xE0010001, "BslbfChar.cpp", 49},
        FailureCase{"CharAssignmentAcrossLengths",
                    [] {
                      BslbfChar<4> four;
                      // As with the bit fields, the assignment goes through the base class, where
                      // the lengths 4 and 5 meet at run time.
                      BslbfCharField& target = four;
                      target = BslbfChar<5>("00000");
                    },
                    0xE0010001, "BslbfChar.cpp", 66},
        FailureCase{"EndLengthWithNoneOpen", [] { DatabaseOutput().endLength(); }, 0xE0010003,
                    "DatabaseOutput.cpp", 145},
        FailureCase{"EndLengthAfterTwelveBits",
                    [] {
                      DatabaseOutput o;
                      o.beginLength(32);
                      // Twelve bits are not a whole number of bytes, so no byte count could be
                      // stored for them.
                      o.write(Uimsbf<12, uint16_t>{1});
                      o.endLength();
                    },
                    0xE0010004, "DatabaseOutput.cpp", 152},
        FailureCase{"BytesWhileALengthIsOpen",
                    [] {
                      DatabaseOutput o;
                      // Until endLength() has run, the reserved field holds no valid count, so the
                      // bytes may not be taken out.
                      o.beginLength(16);
                      (void)o.getBytes();
                    },
                    0xE0010005, "DatabaseOutput.h", 45}),
    CaseName());

TEST(BslbfField, AcceptsValuesWithinItsWidthAndCopiesWithinTheSameWidth) {
  Bslbf<3> three(Bytes{0x07});
  EXPECT_EQ(three.getByte(), 7);
  Bslbf<3> other;
  other = three;
  EXPECT_EQ(other.getByte(), 7);
  // Assigning a field to itself through the base class must keep its value.
  BslbfBits& self = other;
  self = other;
  EXPECT_EQ(other.getByte(), 7);
  BslbfChar<4> text("MPLS");
  BslbfChar<4> copy;
  copy = text;
  EXPECT_STREQ(copy.chars(), "MPLS");
  // The shorter text must clear what is left of MPLS. Five characters are compared by explicit
  // length, because a plain string comparison would stop at the first zero and miss leftovers
  // behind it; the fifth is the terminator after the four-character field.
  copy.set("AB");
  EXPECT_EQ(std::string(copy.chars(), 5), std::string("AB\0\0\0", 5));
}

}  // namespace
