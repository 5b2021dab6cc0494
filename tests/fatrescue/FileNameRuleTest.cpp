/*
 * Checks which file names may be created, judging the string alone without touching a disk. Each
 * table row pairs a name with the expected verdict and runs as its own test.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fatrescue/FileNameRule.h"

namespace {

struct NameCase {
  std::string name;
  bool creatable;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class FileNameRule : public testing::TestWithParam<NameCase> {};

}  // namespace

TEST_P(FileNameRule, DecidesFromTheNameAlone) {
  EXPECT_EQ(isCreatableFileName(GetParam().name), GetParam().creatable) << '"' << GetParam().name << '"';
}

// Length is accepted up to 255 and refused at 256. Device names are refused in either case and
// with extensions, even with a space before the dot, while COM0, LPT10 and CONSOLE are ordinary
// names. The literal "A\x01" "B" is split because the hex escape would otherwise take in the B and
// become 0x1B.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameRule,
    testing::Values(NameCase{"DSC00012.JPG", true}, NameCase{".JPG", true}, NameCase{"A", true},
                    NameCase{"holiday photo 1.jpeg", true}, NameCase{"CONSOLE.TXT", true}, NameCase{"COM0", true},
                    NameCase{"LPT10.TXT", true}, NameCase{std::string(255, 'x'), true},
                    NameCase{"\xC3\xA9t\xC3\xA9.jpg", true},
                    NameCase{"", false}, NameCase{std::string(256, 'x'), false}, NameCase{".", false},
                    NameCase{"..", false}, NameCase{"NAME.", false}, NameCase{"NAME ", false},
                    NameCase{"A<B.JPG", false}, NameCase{"A>B", false}, NameCase{"A:B", false},
                    NameCase{"A\"B", false}, NameCase{"A/B", false}, NameCase{"A\\B", false},
                    NameCase{"A|B", false}, NameCase{"A?B", false}, NameCase{"A*B", false},
                    NameCase{std::string("A\x01" "B"), false}, NameCase{"TAB\tNAME", false},
                    NameCase{"CON", false}, NameCase{"con.txt", false}, NameCase{"AUX.JPG", false},
                    NameCase{"NUL.tar.gz", false}, NameCase{"PRN", false}, NameCase{"COM1.DAT", false},
                    NameCase{"lpt9", false}, NameCase{"CON .TXT", false}));
