// Finding a keyword in extracted text. A Matcher answers one question, where
// the next hit in a line is; the scan (the searcher) finds the hits of a
// text with it and hands every hit, with its excerpt, to a sink. The scan
// never touches a widget: the result list and the headless printer are sinks.
//
// Text is Shift_JIS bytes. Positions handed to sinks are 1-based byte
// positions in the line as extracted; lengths are byte counts.
#pragma once

#include "extract/linetext.h"
#include "platform/errors.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zen::search {

// An expression engine gave up on one line: the match ran into the limits
// that keep one line from stalling a search (backtracking, stack, time). This
// is no fault of the pattern as such, so it ends the scan of that text only;
// a pattern the engine rejects raises zen::Error (or EBRegExpError) instead.
class MatchLimitError : public Error {
 public:
  using Error::Error;
};

// The message of a MatchLimitError, around the engine's own words.
std::string matchLimitMessage(const std::string& engineMessage);

enum class MatchMode {
  Plain,  // the keyword as text, with the case and width options
  Awk,    // AWK-style expression (TAWKStr)
  Perl,   // Perl-style expression through the bregexp component (TBRegExp)
};

struct Span {
  std::size_t start = 0;  // 0-based byte offsets in the line, end exclusive
  std::size_t end = 0;
};

class Matcher {
 public:
  virtual ~Matcher() = default;
  // The leftmost hit in line[from, end), `from` being 0 or a character start.
  // Plain mode looks for the keyword from `from` on; the expression modes
  // take line[from, end) as a subject of its own, so "^" matches at `from`.
  virtual std::optional<Span> find(std::string_view line, std::size_t from) = 0;
};

// A matcher for one text (one file). Plain: the keyword is folded once.
// AWK: the pattern is compiled here (zen::Error for a bad one). Perl: the
// pattern "m/" + keyword + "/" goes to the shared TBRegExp, which prepares
// it once per distinct pattern. `casesense` and `zenhansense` act on plain
// mode only.
std::unique_ptr<Matcher> makeMatcher(MatchMode mode, std::string_view keyword, bool casesense = true,
                                     bool zenhansense = true);

// ---- The line scan ---------------------------------------------------------

struct Hit {
  std::size_t line = 0;      // 0-based line number
  std::size_t position = 0;  // 1-based, in the line as extracted
  std::size_t length = 0;
  // The excerpt and the whole line, both into the scanned text: valid during
  // onHit only.
  std::string_view excerpt;
  std::size_t excerptStart = 0;  // where the excerpt begins in the line (0-based)
  std::string_view lineText;
};

class HitSink {
 public:
  virtual ~HitSink() = default;
  // One hit; returning false ends the scan of this text.
  virtual bool onHit(const Hit& hit) = 0;
  // The keyword was empty: the text is listed once with this excerpt.
  virtual void onListing(const std::string& excerpt) = 0;
  // Called every few hundred hits and lines searched, and every 64 KiB of
  // text passed (see scanText), so a sink can keep a window responsive
  // during the scan of a large text; returning false ends the scan of this
  // text.
  virtual bool breathe() { return true; }
};

struct ScanRequest {
  std::string keyword;  // Shift_JIS; empty lists the text without a keyword
  MatchMode mode = MatchMode::Plain;
  bool casesense = true;    // Casesense
  bool zenhansense = true;  // Zenhansense
  bool listTail = false;    // hyojipos: list the last 100 bytes, not the first
  // Plain hits normally show their whole line; the extended search cuts
  // every excerpt around the hit as the expression modes do.
  bool cutPlainExcerpts = false;
  // Two requests that compare equal give the same hits for the same text.
  bool operator==(const ScanRequest&) const = default;
};

// Scans the lines in order, left to right, hits never overlapping. An empty
// hit (a pattern such as "x*") is reported and the scan steps one character
// on. Plain hits show their whole line, expression hits a cut of it
// (hitExcerpt); a line over 64 KiB is always cut, so no excerpt is longer.
//
// A plain keyword is looked for over the whole text at once, not line by
// line: without width folding its hits are byte strings of the text, found
// there and mapped to their lines; with width folding only the lines that
// hold a form of one of its characters go to the line matcher. The
// expression modes visit every line.
//
// The sink's breathe() is asked after every kBreatheEvery units of work (a
// hit, or a line handed to a matcher) and whenever kBreatheBytes of text
// have been passed since it was last asked, so a text whose lines are
// skipped in bulk keeps a window responsive too; a stop it answers ends the
// scan at once.
// Errors of the expression engines propagate: MatchLimitError for a line too
// costly, zen::Error or EBRegExpError for a pattern the engine rejects.
inline constexpr std::size_t kBreatheEvery = 256;
inline constexpr std::size_t kBreatheBytes = 64 * 1024;
void scanText(const extract::LineText& lines, const ScanRequest& request, HitSink& sink);

// The excerpt of an expression hit at 1-based `position`: the whole line for
// positions up to 10, otherwise from 10 bytes before the hit, at most the
// line's length minus 10 bytes; never more than 64 KiB; widened to whole
// characters at both ends.
std::string hitExcerpt(std::string_view line, std::size_t position);

// The excerpt of a text listed without a keyword: its lines joined without
// separators, the first (or last) 100 bytes of that, widened to whole
// characters; a shorter text whole.
std::string listingExcerpt(const extract::LineText& lines, bool tail);

// ---- The preview's single-line find --------------------------------------

struct LineFind {
  std::size_t position = 0;  // 1-based; 0 when there is no hit
  std::size_t length = 0;
};

// The first hit of `findText` in `line`, exactly as typed (no case or width
// folding): plain compares bytes at character starts; AWK uses the shared
// TAWKStr; Perl matches "m/" + findText + "/" with the shared TBRegExp.
LineFind findInLine(std::string_view line, std::string_view findText, MatchMode mode);

}  // namespace zen::search
