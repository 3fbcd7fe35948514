#pragma once
// Little-endian field writer for the fixture writers of data files: the mirror of the reader cursor.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class DataByteWriter {
  public:
    // utf8 false: texts are stored in the game's legacy code page.
    explicit DataByteWriter(bool utf8 = true) : utf8_(utf8) {}

    void u8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void i16(std::int16_t v);
    void i32(std::int32_t v);
    void raw(std::string_view data) { bytes_.append(data); }
    void raw(const std::vector<std::uint8_t>& data) { bytes_.append(data.begin(), data.end()); }
    // A data-file string: int32 length counting the terminating zero, the bytes, the zero.
    void string(std::string_view utf8Text);
    // Overwrites an int32 written earlier at offset.
    void patchI32(std::size_t offset, std::int32_t v);

    std::size_t size() const { return bytes_.size(); }
    bool utf8() const { return utf8_; }
    const std::string& bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }

  private:
    bool utf8_;
    std::string bytes_;
};
