/*
 * Builds an exception's text at the moment of the throw and keeps it in fixed arrays inside the
 * object, so copying one allocates nothing. The constructors with a code look up the system's
 * text, and a caller's own text then replaces it.
 */
#include "common/QzException.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/BoundedText.h"
#include "platform/ErrorText.h"
#include "platform/PathSplit.h"

namespace {

constexpr size_t kLongestSystemText = 1023;

void composeMessage(char* message, size_t capacity, uint32_t code) {
  const auto text = platform::systemErrorText(code);
  if (!text) {
    // Code 5 without a system text reads "Unknown error,code=5(0x00000005)".
    std::snprintf(message, capacity, "Unknown error,code=%lu(0x%08x)", static_cast<unsigned long>(code), code);
    return;
  }
  if (text->size() > kLongestSystemText) {
    std::snprintf(message, capacity, "Error,code=%lu(0x%08x)", static_cast<unsigned long>(code), code);
    return;
  }
  // Only the first line is kept; without a line break find_first_of gives npos and substr takes
  // the whole text.
  const std::string firstLine = text->substr(0, text->find_first_of("\r\n"));
  copyBoundedText(message, capacity, firstLine.c_str());
}

}  // namespace

QzException::QzException() : m_message{}, m_errorCode(0), m_lineNo(0), m_fileName{} {}

QzException::QzException(unsigned long code, const char* file, unsigned long line)
    : m_message{}, m_errorCode(static_cast<uint32_t>(code)), m_lineNo(static_cast<uint32_t>(line)), m_fileName{} {
  composeMessage(m_message, sizeof m_message, m_errorCode);
  if (file) {
    platform::PathParts parts;
    platform::splitPath(file, parts);
    // Drops the folders that __FILE__ may carry, leaving the name and extension.
    const std::string nameAndExtension = std::string(parts.name) + parts.ext;
    copyBoundedText(m_fileName, sizeof m_fileName, nameAndExtension.c_str());
  }
}

QzException::QzException(unsigned long code, const char* text, const char* file, unsigned long line)
    : QzException(code, file, line) {
  if (text && *text) copyBoundedText(m_message, sizeof m_message, text);
}

// Starts from the empty exception, so the arrays are zeroed before the texts are copied in.
QzException::QzException(const QzException& other) : QzException() { copyFrom(other); }

QzException& QzException::operator=(const QzException& other) {
  if (this != &other) copyFrom(other);
  return *this;
}

// Out of line: the key function, so that the class's type information lives once, in PelkCommon, and
// an exception thrown in one library is caught by type in another.
QzException::~QzException() = default;

void QzException::copyFrom(const QzException& other) {
  m_errorCode = other.m_errorCode;
  m_lineNo = other.m_lineNo;
  copyBoundedText(m_message, sizeof m_message, other.m_message);
  copyBoundedText(m_fileName, sizeof m_fileName, other.m_fileName);
}

// Out of line for the same reason as the base class's destructor.
QzIOException::~QzIOException() = default;
