// One bounded little-endian reader for the binary formats read through the
// compound file (Word, Excel, PowerPoint, property sets). Reads outside the
// bytes give zero instead of touching memory, and has() answers whether a
// range lies inside, so record loops check `pos + size` in one way only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cfb {

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string_view data) : d_(data) {}

  std::size_t size() const { return d_.size(); }
  std::string_view view() const { return d_; }
  // Whether [pos, pos + n) lies inside, without overflow.
  bool has(std::uint64_t pos, std::uint64_t n) const { return pos <= d_.size() && n <= d_.size() - pos; }
  // The range [pos, pos + n) cut to what exists.
  std::string_view sub(std::uint64_t pos, std::uint64_t n) const {
    if (pos >= d_.size()) return {};
    return d_.substr(static_cast<std::size_t>(pos),
                     static_cast<std::size_t>(std::min<std::uint64_t>(n, d_.size() - pos)));
  }

  std::uint8_t u8(std::uint64_t pos) const { return has(pos, 1) ? static_cast<std::uint8_t>(d_[pos]) : 0; }
  std::uint16_t u16(std::uint64_t pos) const {
    return has(pos, 2) ? static_cast<std::uint16_t>(b(pos) | (b(pos + 1) << 8)) : 0;
  }
  std::uint32_t u32(std::uint64_t pos) const {
    return has(pos, 4) ? (b(pos) | (b(pos + 1) << 8) | (b(pos + 2) << 16) | (std::uint32_t{b(pos + 3)} << 24)) : 0;
  }
  std::uint64_t u64(std::uint64_t pos) const {
    return has(pos, 8) ? (std::uint64_t{u32(pos)} | (std::uint64_t{u32(pos + 4)} << 32)) : 0;
  }
  std::int16_t i16(std::uint64_t pos) const { return static_cast<std::int16_t>(u16(pos)); }
  std::int32_t i32(std::uint64_t pos) const { return static_cast<std::int32_t>(u32(pos)); }

 private:
  std::uint32_t b(std::uint64_t pos) const { return static_cast<unsigned char>(d_[static_cast<std::size_t>(pos)]); }
  std::string_view d_;
};

// UTF-16LE bytes to a UTF-16 string (an odd last byte is dropped).
inline std::u16string utf16le(std::string_view bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

}  // namespace cfb
