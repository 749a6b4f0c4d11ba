// Oniguruma over Shift_JIS with guards: every search runs under a backtracking
// budget, a bounded match stack and a time limit, so one line cannot stall a
// search or exhaust memory whatever the pattern. Shared by the AWK-style
// engine and the Perl-style component; no exceptions cross this interface.
//
// The time limit needs a hook the engine calls at every start position it
// tries: the pattern is checked as the user wrote it, then compiled a second
// time behind an empty callout "(?{+})" whose handler reads the clock. Large
// counted repeats and atomic groups cost time without any backtracking, so
// the backtracking budget alone would not stop them.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

struct re_pattern_buffer;  // Oniguruma's compiled expression
struct re_registers;       // Oniguruma's match region
struct OnigMatchParamStruct;

namespace zen::onig {

enum class Style {
  Awk,   // POSIX extended with the AWK escapes (docs/regex.md)
  Perl,  // Oniguruma's Perl syntax
};

// Option bits for Perl style (the letters after "m/.../").
enum Option : unsigned {
  kIgnoreCase = 1,  // i
  kExtended = 2,    // x
  kDotAll = 4,      // s
  kMultiLine = 8,   // m
};

struct Limits {
  // Backtracking steps allowed from one start position, and per search call
  // (a base plus so much per byte of the starts it covers).
  unsigned long retryInMatch = 10'000'000;
  unsigned long retryInSearchBase = 50'000'000;
  unsigned long retryInSearchPerByte = 16;
  // Backtracking points held at once (about 32 bytes each).
  unsigned int stackEntries = 4'000'000;
  // Wall time for one search: a base plus so much per byte of subject.
  std::chrono::milliseconds timeBase{5'000};
  std::chrono::nanoseconds timePerByte{50};
};

struct Found {
  enum Outcome { Match, NoMatch, Error } outcome = NoMatch;
  std::size_t start = 0;  // byte offsets from the subject's start
  std::size_t end = 0;
  bool limit = false;   // an Error caused by one of the limits
  std::string message;  // an Error's text (ASCII, or CP932 quoting the pattern)
};

// One compiled expression with its own match region. Move-only.
class Regex {
 public:
  Regex() = default;
  ~Regex();
  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&& other) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Compiles the pattern; returns "" or the engine's message.
  std::string compile(const char* begin, const char* end, Style style, unsigned options = 0);
  bool compiled() const { return reg_ != nullptr; }

  // The leftmost match in [begin, end), which is the whole subject: "^" and
  // word anchors see its start as the start of a text.
  Found search(const char* begin, const char* end, const Limits& limits = Limits()) const;

 private:
  void release();
  re_pattern_buffer* reg_ = nullptr;
  re_registers* region_ = nullptr;
  OnigMatchParamStruct* param_ = nullptr;
};

}  // namespace zen::onig
