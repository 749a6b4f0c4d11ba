// A document's extracted text: Shift_JIS lines without line-break bytes,
// numbered from 0, held the way the cache file holds them (every line
// followed by CR LF, the last one included) in one buffer, with the offset at
// which each line starts. One allocation for the bytes and one for the
// offsets, whatever the number of lines; the cache file is the buffer written
// once; a search can look for a keyword over the whole buffer and map a hit to
// its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zen::extract {

class LineText {
 public:
  LineText() = default;
  // From lines held one by one (tests, small texts built line by line).
  explicit LineText(const std::vector<std::string>& lines) : LineText(fromLines(lines)) {}
  explicit LineText(std::initializer_list<std::string_view> lines);

  // Takes a text in the joined form: every line followed by CR LF, and no
  // other CR or LF byte. Throws zen::Error past 4 GiB.
  static LineText fromJoined(std::string joined);
  // The same with the offsets of the line starts already known.
  static LineText fromJoined(std::string joined, std::vector<std::uint32_t> starts);
  // Any text, split by the splitting rule (extract/textreader.h: splitLines).
  static LineText fromText(std::string_view text);
  static LineText fromLines(const std::vector<std::string>& lines);

  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  // Line i without its CR LF.
  std::string_view operator[](std::size_t i) const {
    return std::string_view(joined_).substr(starts_[i], lineEnd(i) - starts_[i]);
  }
  // Where line i starts in joined(), and where it ends (at its CR).
  std::size_t lineStart(std::size_t i) const { return starts_[i]; }
  std::size_t lineEnd(std::size_t i) const { return (i + 1 < starts_.size() ? starts_[i + 1] : joined_.size()) - 2; }
  // The line that holds byte `offset` of joined() (its CR LF included).
  std::size_t lineOf(std::size_t offset) const;

  // The cache file's bytes.
  const std::string& joined() const { return joined_; }
  // The sum of the lines' lengths (without CR LF).
  std::size_t textBytes() const { return joined_.size() - 2 * starts_.size(); }

  // Appends one line (it must hold no CR or LF).
  void push_back(std::string_view line);
  std::vector<std::string> toVector() const;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;
    const_iterator() = default;
    const_iterator(const LineText* text, std::size_t i) : text_(text), i_(i) {}
    std::string_view operator*() const { return (*text_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++i_;
      return old;
    }
    const_iterator& operator--() {
      --i_;
      return *this;
    }
    const_iterator& operator+=(difference_type n) {
      i_ += n;
      return *this;
    }
    const_iterator operator+(difference_type n) const { return {text_, i_ + n}; }
    difference_type operator-(const const_iterator& o) const { return static_cast<difference_type>(i_ - o.i_); }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const LineText* text_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  friend bool operator==(const LineText& a, const LineText& b) { return a.joined_ == b.joined_; }
  friend bool operator==(const LineText& a, const std::vector<std::string>& b);

 private:
  std::string joined_;
  std::vector<std::uint32_t> starts_;
};

// For test failure messages: the lines, quoted.
void PrintTo(const LineText& text, std::ostream* os);

}  // namespace zen::extract
