#pragma once
// One exFAT entry set copied out of a directory (a file entry with its stream extension and file
// name entries), or a single allocation bitmap or up-case table entry: decodes the fields, checks
// the set, and gives the file's long name and generated 8.3 alias. Only reads; bad data gives zeros,
// empty names and the check results, never an exception.
#include <cstdint>
#include <string>
#include <vector>

class DirectoryEntryDataControlEx {
 public:
  // Results of check().
  enum CheckResult : int { CHECK_GOOD = 0, CHECK_UNUSABLE = 1, CHECK_BAD = 2 };

  DirectoryEntryDataControlEx() = default;

  void setData(std::vector<uint8_t> bytes);
  void clear();
  const std::vector<uint8_t>& getData() const { return m_data; }
  // The normalized type of the first entry (0xFF when unknown or empty).
  uint32_t getEntryType() const { return m_entryType; }
  bool isInUse() const;
  bool isDirectory() const;

  uint32_t getFirstCluster() const;
  uint64_t getDataLength() const;
  // Replaces the file set's DataLength (a retry fits it to the clusters found).
  void setDataLength(uint64_t length);
  uint64_t getValidDataLength() const;
  uint8_t getNameLength() const;
  int isFatChain() const;
  std::string getLongFileName() const;
  std::string getShortFileName() const;
  static std::string makeShortName(const std::string& longName);

  // 0 good, 1 unusable, 2 bad; on 0 the copy that passed (trimmed in strict mode) replaces the data.
  int check(int lenient);

  static uint32_t normalizeEntryType(uint8_t type);

 private:
  bool isFileSet() const;
  bool isBitmapOrUpcase() const;
  // A field of the file entry (set bytes 0-31) or the stream extension (32-63); 0 when the set is
  // too short to hold that entry.
  uint64_t fileField(size_t offset, size_t width) const;
  uint64_t streamField(size_t offset, size_t width) const;

  std::vector<uint8_t> m_data;
  uint32_t m_entryType = 0xFF;
};
