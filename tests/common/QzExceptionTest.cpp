/*
 * Checks what an exception keeps: the code, the line, the bare file name and a text. The text
 * comes from the caller if one is given, otherwise from the system's texts, and otherwise from a
 * line built around the code. ScopedErrorTexts swaps the source of system texts, which lets the
 * tests reach line breaks and length limits that real texts would not show.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/QzException.h"
#include "platform/ErrorCodes.h"
#include "platform/ErrorText.h"

namespace {

// Replaces the system's texts for the life of a test.
class ScopedErrorTexts {
 public:
  explicit ScopedErrorTexts(std::string text) {
    // The source is shared by the whole process and ignores the code it is asked for. It holds its
    // own copy of the text, as the constructor's argument is gone before the first question.
    platform::setErrorTextSource([text](uint32_t) { return std::optional<std::string>(text); });
  }
  ~ScopedErrorTexts() { platform::setErrorTextSource({}); }
};

}  // namespace

TEST(QzException, SystemTextEndsAtItsLineBreak) {
  const QzIOException error(ERROR_INVALID_PARAMETER, __FILE__, 12);
  EXPECT_STREQ(error.toString(), "The parameter is not valid.");
  EXPECT_EQ(error.getErrorCode(), 87u);
  EXPECT_EQ(error.getErrorLineNo(), 12u);
}

TEST(QzException, TheLayersOwnTextTakesThePlaceOfTheSystemsAndIsCopied) {
  const QzIOException busy(ERROR_ACCESS_DENIED, "The card's file system at /media/CARD is in use.", __FILE__, 500);
  EXPECT_STREQ(QzIOException(busy).toString(), "The card's file system at /media/CARD is in use.");
  EXPECT_EQ(busy.getErrorCode(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(busy.getErrorLineNo(), 500u);
  // An empty text counts as none, so the system's text is used.
  EXPECT_STREQ(QzIOException(ERROR_ACCESS_DENIED, "", __FILE__, 500).toString(), "Access is denied.");
}

TEST(QzException, ProgramCodesHaveNoSystemText) {
  const QzIOException error(0xE0000001, nullptr, 1433);
  EXPECT_STREQ(error.toString(), "Unknown error,code=3758096385(0xe0000001)");
}

// Both kinds of slash end the folder part, whatever the platform, and a null name becomes an empty
// one.
TEST(QzException, KeepsOnlyTheSourceFileNameAndExtension) {
  EXPECT_STREQ(QzIOException(21, "C:\\build\\common\\QzDriveImplementNt.cpp", 48).getErrorFileName(),
               "QzDriveImplementNt.cpp");
  EXPECT_STREQ(QzIOException(21, "/src/fatrescue/StdFATRescue.cpp", 48).getErrorFileName(), "StdFATRescue.cpp");
  EXPECT_STREQ(QzIOException(21, nullptr, 48).getErrorFileName(), "");
}

TEST(QzException, DefaultIsEmpty) {
  const QzException error;
  EXPECT_EQ(error.getErrorCode(), 0u);
  EXPECT_EQ(error.getErrorLineNo(), 0u);
  EXPECT_STREQ(error.toString(), "");
  EXPECT_STREQ(error.getErrorFileName(), "");
}

TEST(QzException, MultiLineSystemTextKeepsItsFirstLine) {
  ScopedErrorTexts texts("First line.\r\nSecond line.\r\n");
  EXPECT_STREQ(QzIOException(5, nullptr, 1).toString(), "First line.");
}

TEST(QzException, OverlongSystemTextIsReplacedEvenWithAShortFirstLine) {
  // 8 characters up to the line break and 1016 more make 1024, one above the longest text that is
  // kept. The length is judged before the text is cut at its first line, so the short "Short."
  // does not save it.
  ScopedErrorTexts longText("Short.\r\n" + std::string(1016, 'x'));  // 1024 characters in all
  EXPECT_STREQ(QzIOException(5, nullptr, 1).toString(), "Error,code=5(0x00000005)");
}

TEST(QzException, TextOfExactly1023CharactersIsKept) {
  const std::string text(1023, 'y');
  ScopedErrorTexts texts(text);
  EXPECT_EQ(std::string(QzIOException(5, nullptr, 1).toString()), text);
}

TEST(QzException, CopiesAndSelfAssignmentKeepEveryField) {
  const QzIOException original(ERROR_NOT_READY, "dir/QzSectorStream.cpp", 190);
  QzIOException copy(original);
  QzIOException assigned;
  assigned = original;
  // Assigning through a reference keeps the compiler from warning about plain self-assignment.
  auto& alias = assigned;
  assigned = alias;
  for (const QzIOException* error : {&copy, &assigned}) {
    EXPECT_EQ(error->getErrorCode(), original.getErrorCode());
    EXPECT_EQ(error->getErrorLineNo(), 190u);
    EXPECT_STREQ(error->toString(), original.toString());
    EXPECT_STREQ(error->getErrorFileName(), "QzSectorStream.cpp");
  }
}

TEST(QzException, ThrowMacroRecordsThisFileAndTheGivenLine) {
  try {
    // The macro takes the line as an argument, so 4242 is recorded and not the place of this
    // statement.
    QZ_THROW(ERROR_INVALID_DATA, 4242);
  } catch (const QzException& error) {
    EXPECT_EQ(error.getErrorCode(), 13u);
    EXPECT_EQ(error.getErrorLineNo(), 4242u);
    EXPECT_STREQ(error.getErrorFileName(), "QzExceptionTest.cpp");
  }
}
