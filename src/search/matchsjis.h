// Character boundaries in Shift_JIS bytes, read the way the matchers read
// them: a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it form one
// character, whatever that byte is; every other byte is a character of its
// own. Header-only, so the Perl-style component shares it.
#pragma once

#include "platform/encoding.h"

#include <cstddef>

namespace zen::sjis {

constexpr bool isLead(unsigned char c) { return platform::isSjisLead(c); }

// Whether `p` starts a character when the text is read from `known`, which
// does. Looks back only over the run of lead-range bytes before `p`: the byte
// before that run ends a character in any reading, so the run starts one, and
// its bytes pair up from there.
inline bool startsChar(const char* known, const char* p) {
  const char* r = p;
  while (r > known && isLead(static_cast<unsigned char>(r[-1]))) --r;
  return ((p - r) & 1) == 0;
}

// The end of the last complete character: `end`, or one byte less when the
// text read from `begin` ends with a lead byte whose second byte is missing.
// A regular-expression engine given the full end would read past it.
inline const char* completeEnd(const char* begin, const char* end) { return startsChar(begin, end) ? end : end - 1; }

// Length of the character at `p` (2 for a lead byte with a byte after it).
inline std::size_t charLength(const char* p, const char* end) {
  return (isLead(static_cast<unsigned char>(*p)) && p + 1 < end) ? 2 : 1;
}

// Answers startsChar for positions asked in increasing order in amortised
// linear time: each answer moves the known start forward.
class BoundaryCursor {
 public:
  explicit BoundaryCursor(const char* begin) : begin_(begin), known_(begin) {}
  bool startsChar(const char* p) {
    if (p < known_) known_ = begin_;
    bool starts = sjis::startsChar(known_, p);
    known_ = starts ? p : p - 1;
    return starts;
  }

 private:
  const char* begin_;
  const char* known_;
};

}  // namespace zen::sjis
