#pragma once
// The one exception every library throws: an error code, its text, and the source file and line of
// the throw. Thrown by value as QzIOException, caught by reference, copied when passed on.
#include <cstdint>

// The program's own code for a failure that is not a QzIOException (a fault of the program itself).
inline constexpr uint32_t kErrorUnexpected = 0xE0000001;

class QzException {
 public:
  static constexpr unsigned kMessageCapacity = 1025;
  static constexpr unsigned kFileNameCapacity = 261;

  QzException();
  QzException(unsigned long code, const char* file, unsigned long line);
  // With the layer's own text for the failure in place of the system's text for its code, where the
  // layer knows more than the code says (the mount point of a card in use); an empty text gives the
  // system's.
  QzException(unsigned long code, const char* text, const char* file, unsigned long line);
  QzException(const QzException& other);
  QzException& operator=(const QzException& other);
  virtual ~QzException();

  unsigned long getErrorCode() const { return m_errorCode; }
  const char* toString() const { return m_message; }
  const char* getErrorFileName() const { return m_fileName; }
  unsigned long getErrorLineNo() const { return m_lineNo; }

 private:
  void copyFrom(const QzException& other);

  char m_message[kMessageCapacity];
  uint32_t m_errorCode;
  uint32_t m_lineNo;
  char m_fileName[kFileNameCapacity];
};

class QzIOException : public QzException {
 public:
  explicit QzIOException(unsigned long code = 0, const char* file = nullptr, unsigned long line = 0)
      : QzException(code, file, line) {}
  QzIOException(unsigned long code, const char* text, const char* file, unsigned long line)
      : QzException(code, text, file, line) {}
  QzIOException(const QzIOException& other) = default;
  QzIOException& operator=(const QzIOException& other) = default;
  ~QzIOException() override;
};

// Every throw names its source file and the line the error record shows for it; the line is given
// as a literal because the log and the tests rely on it.
#define QZ_THROW(code, line) throw QzIOException((code), __FILE__, (line))
