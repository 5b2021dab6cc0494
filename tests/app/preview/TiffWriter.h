#pragma once
// TIFF-structured files as cameras write their RAW files, and as a forger would: pieces of data and
// IFDs placed one after another, each IFD's entries given as they should read, or with offsets and
// counts that lie. IFDs may point anywhere, back to themselves included.
#include <cstdint>
#include <string>
#include <vector>

class TiffWriter {
 public:
  struct Field {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint32_t> values;  // types 3 and 4
    std::string text;              // type 2, without its NUL
    bool lying = false;            // offset: where the values claim to be, written as is
    uint32_t offset = 0;
  };

  static Field Short(uint16_t tag, uint32_t value) { return {tag, 3, 1, {value}, {}}; }
  static Field Long(uint16_t tag, uint32_t value) { return {tag, 4, 1, {value}, {}}; }
  static Field Longs(uint16_t tag, std::vector<uint32_t> values) {
    const auto count = uint32_t(values.size());
    return {tag, 4, count, std::move(values), {}};
  }
  static Field Ascii(uint16_t tag, const std::string& text) { return {tag, 2, uint32_t(text.size() + 1), {}, text}; }
  // An entry whose values of the type and count are said to lie at offset.
  static Field Claim(uint16_t tag, uint16_t type, uint32_t count, uint32_t offset) {
    return {tag, type, count, {}, {}, true, offset};
  }

  explicit TiffWriter(bool bigEndian = false);

  // Marks the file as a Canon CR2 (bytes 8 to 11), as cameras and exiftool tell one.
  void MarkCr2();
  // The bytes at the end of the file, word-aligned; their offset.
  uint32_t Data(const std::string& bytes);
  // An IFD of the fields (longer values right behind it) pointing to next; its offset.
  uint32_t Ifd(const std::vector<Field>& fields, uint32_t next = 0);
  void SetNextIfd(uint32_t ifd, uint32_t next);
  void SetFirstIfd(uint32_t ifd);
  uint32_t Size() const { return uint32_t(m_bytes.size()); }
  void Save(const std::string& path) const;

 private:
  void Put16(uint32_t at, uint32_t value);
  void Put32(uint32_t at, uint32_t value);
  void Append16(uint32_t value);
  void Append32(uint32_t value);
  void Align();

  bool m_bigEndian;
  std::vector<uint8_t> m_bytes;
};
