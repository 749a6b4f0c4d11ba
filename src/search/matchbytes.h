// Finding a fixed byte string in many short lines: the set-up is done once
// per keyword (memmem redoes it on every call, which dominates on lines of a
// hundred bytes), and the scan tests two of the needle's rarer bytes sixteen
// positions at a time before comparing the whole needle.
#pragma once

#include <cstddef>
#include <string>

namespace zen::search {

class NeedleFinder {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // With `caseless`, the needle is lower-case and its single-byte letters
  // also match their upper-case forms; other bytes compare exactly.
  NeedleFinder(std::string needle, bool caseless);

  // Offset of the leftmost occurrence in text[from, n), or npos. Character
  // starts are the caller's business.
  std::size_t find(const char* text, std::size_t from, std::size_t n) const;

  std::size_t size() const { return needle_.size(); }
  const std::string& text() const { return needle_; }

 private:
  bool matchesAt(const unsigned char* p) const;

  std::string needle_;
  std::string caseMask_;   // 0x20 where a byte matches either case, else 0
  std::size_t first_ = 0;  // the two filter positions, first_ <= second_
  std::size_t second_ = 0;
};

}  // namespace zen::search
