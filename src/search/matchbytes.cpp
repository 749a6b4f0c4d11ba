#include "search/matchbytes.h"

#include "search/matchsjis.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zen::search {
namespace {

// A rough rank of how often a byte occurs in Japanese Shift_JIS text, lower
// being rarer: lead bytes of hiragana and katakana and the second bytes of
// hiragana are everywhere; control bytes and the end of the lead range are
// rare. Only used to pick the filter bytes.
int rank(unsigned char b) {
  if (b == 0x82) return 10;
  if (b == 0x83 || b == 0x20) return 9;
  if (b == 0x81) return 8;
  if (b < 0x20) return (b == '\t' || b == '\n' || b == '\r') ? 2 : 0;
  if (b == 0x7F || b == 0x80 || b == 0xA0 || b >= 0xFD) return 0;
  if (b >= 'a' && b <= 'z') return std::strchr("etaoinsr", b) ? 7 : 6;
  if (b >= 'A' && b <= 'Z') return 4;
  if (b >= '0' && b <= '9') return 5;
  if (b < 0x7F) return 3;
  if (b >= 0x84 && b <= 0x87) return 2;
  if (b >= 0x88 && b <= 0x9F) return 6;
  if (b >= 0xA1 && b <= 0xF1) return 6;
  return 4;
}

}  // namespace

NeedleFinder::NeedleFinder(std::string needle, bool caseless)
    : needle_(std::move(needle)), caseMask_(needle_.size(), '\0') {
  const std::size_t k = needle_.size();
  if (caseless) {
    // Letters that are characters of their own; the second byte of a
    // double-byte character compares exactly.
    for (std::size_t i = 0; i < k;) {
      auto b = static_cast<unsigned char>(needle_[i]);
      if (sjis::isLead(b) && i + 1 < k) {
        i += 2;
        continue;
      }
      if (b >= 'a' && b <= 'z') caseMask_[i] = 0x20;
      ++i;
    }
  }
  if (k < 2) return;
  // The rarest byte, then the rarest other one.
  auto costAt = [&](std::size_t i) {
    auto b = static_cast<unsigned char>(needle_[i]);
    return caseMask_[i] ? rank(b) + 1 : rank(b);
  };
  std::size_t a = 0;
  for (std::size_t i = 1; i < k; ++i)
    if (costAt(i) < costAt(a)) a = i;
  std::size_t b = a == 0 ? 1 : 0;
  for (std::size_t i = 0; i < k; ++i)
    if (i != a && costAt(i) < costAt(b)) b = i;
  first_ = a < b ? a : b;
  second_ = a < b ? b : a;
}

bool NeedleFinder::matchesAt(const unsigned char* p) const {
  const auto* n = reinterpret_cast<const unsigned char*>(needle_.data());
  const auto* m = reinterpret_cast<const unsigned char*>(caseMask_.data());
  for (std::size_t i = 0; i < needle_.size(); ++i)
    if ((p[i] | m[i]) != n[i]) return false;
  return true;
}

std::size_t NeedleFinder::find(const char* text, std::size_t from, std::size_t n) const {
  const std::size_t k = needle_.size();
  if (k == 0 || from > n || n - from < k) return npos;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = from;
  const auto c1 = static_cast<unsigned char>(needle_[first_]);
  const auto c2 = static_cast<unsigned char>(needle_[second_]);
  const auto m1 = static_cast<unsigned char>(caseMask_[first_]);
  const auto m2 = static_cast<unsigned char>(caseMask_[second_]);
#if defined(__SSE2__)
  if (n - i >= k + 15) {
    const __m128i v1 = _mm_set1_epi8(static_cast<char>(c1));
    const __m128i v2 = _mm_set1_epi8(static_cast<char>(c2));
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(m1));
    const __m128i f2 = _mm_set1_epi8(static_cast<char>(m2));
    auto candidates = [&](std::size_t at) {  // bit j: the filter bytes fit a needle at at + j
      __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + first_)), f1);
      __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + second_)), f2);
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v1), _mm_cmpeq_epi8(b, v2))));
    };
    // Candidates i..i+15 need bytes up to i + 15 + k - 1.
    for (; i + k + 15 <= n; i += 16) {
      for (unsigned mask = candidates(i); mask; mask &= mask - 1) {
        std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
        if (matchesAt(s + at)) return at;
      }
    }
    // The last candidates: one block ending at the text's end, overlapping
    // the blocks done, whose candidates are masked off.
    if (i + k <= n) {
      const std::size_t last = n - k - 15;
      for (unsigned mask = candidates(last) & (~0u << (i - last)); mask; mask &= mask - 1) {
        std::size_t at = last + static_cast<std::size_t>(__builtin_ctz(mask));
        if (matchesAt(s + at)) return at;
      }
    }
    return npos;
  }
#endif
  for (; i + k <= n; ++i)
    if ((s[i + first_] | m1) == c1 && (s[i + second_] | m2) == c2 && matchesAt(s + i)) return i;
  return npos;
}

}  // namespace zen::search
