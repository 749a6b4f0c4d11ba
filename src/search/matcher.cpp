#include "search/matcher.h"

#include "search/matchawk.h"
#include "search/matchbytes.h"
#include "search/matchsjis.h"
#include "search/tbregexp.h"
#include "search/widthfold.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace zen::search {
namespace {

// The first occurrence of the needle in text[from, n) that starts a
// character of the text read from `from` (itself a character start).
std::optional<std::size_t> findAtCharStart(const NeedleFinder& needle, const char* text, std::size_t from,
                                           std::size_t n) {
  sjis::BoundaryCursor cursor(text + from);
  std::size_t pos = from;
  for (;;) {
    std::size_t at = needle.find(text, pos, n);
    if (at == NeedleFinder::npos) return std::nullopt;
    if (cursor.startsChar(text + at)) return at;
    pos = at + 1;  // `at` is a second byte: the next byte starts a character
  }
}

// Plain text. With Casesense off, single-byte letters are lower-cased on both
// sides; with Zenhansense off, both sides are width folded. Hits start at a
// character start of the folded line, so the letter A never hits the second
// byte of ア.
class PlainMatcher final : public Matcher {
 public:
  PlainMatcher(std::string_view keyword, bool casesense, bool zenhansense)
      : folder_(!casesense, !zenhansense), needle_(foldKeyword(keyword, casesense, zenhansense), !casesense) {
    if (folding_) chooseAnchor();
  }

  std::optional<Span> find(std::string_view line, std::size_t from) override {
    if (needle_.size() == 0 || from > line.size()) return std::nullopt;
    if (!folding_) {
      auto at = findAtCharStart(needle_, line.data(), from, line.size());
      if (!at) return std::nullopt;
      return Span{*at, *at + needle_.size()};
    }
    return findFolded(line, from);
  }

  // The needle when hits are byte strings of the text (no width folding of
  // the text, at most letters compared in either case), else null.
  const NeedleFinder* exactNeedle() const { return folding_ ? nullptr : &needle_; }
  // The keyword as folded.
  const std::string& foldedKeyword() const { return needle_.text(); }
  // With width folding: the unfolded forms of one keyword character, one
  // of which every hit holds at a character start of the text; empty when
  // no character of the keyword lends itself to that.
  const std::vector<NeedleFinder>& anchors() const { return anchor_; }

 private:
  // Lower-casing alone keeps every byte in place, so the needle compares
  // letters in either case and the line is never copied. Width folding
  // changes lengths: the line is folded unless the keyword holds nothing
  // that folding produces, when the unfolded line gives the same hits.
  std::string foldKeyword(std::string_view keyword, bool casesense, bool zenhansense) {
    if (casesense && zenhansense) return std::string(keyword);
    std::string key;
    folder_.fold(keyword, 0, keyword.size(), key);
    folding_ = !zenhansense && folder_.affects(key);
    return key;
  }

  // Folding a line costs far more than looking for a few byte strings in it.
  // Every hit holds the folding of each keyword character, so it holds one of
  // the unfolded forms of that character; a line without any form of the
  // keyword's most telling character is skipped unfolded.
  void chooseAnchor() {
    const std::string& key = needle_.text();
    const UnfoldTable unfolded = unfoldTable();
    std::unordered_set<std::string> seen;
    std::vector<std::string> best;
    int bestCost = 0;
    for (std::size_t i = 0; i < key.size();) {
      std::size_t len = sjis::charLength(key.data() + i, key.data() + key.size());
      if (!seen.insert(key.substr(i, len)).second) {  // a character met before costs the same
        i += len;
        continue;
      }
      std::vector<std::string> forms = unfoldedForms(unfolded, key.substr(i, len));
      int cost = 0;
      for (const auto& f : forms) cost += f.size() >= 2 ? 1 : 8;  // single bytes are common
      if (best.empty() || cost < bestCost) {
        best = std::move(forms);
        bestCost = cost;
      }
      i += len;
    }
    for (auto& f : best) anchor_.emplace_back(std::move(f), false);
  }

  // For each folded character, the units of unfolded text other than itself
  // that fold to it. Made once per keyword: a long keyword asks for the forms
  // of thousands of characters, and folding every unit for each of them made
  // a keyword of a few thousand characters take minutes.
  using UnfoldTable = std::unordered_map<std::string, std::vector<std::string>>;
  UnfoldTable unfoldTable() const {
    UnfoldTable table;
    auto add = [&](const std::string& folded, std::string form) {
      auto& forms = table[folded];
      for (const auto& f : forms)
        if (f == form) return;
      forms.push_back(std::move(form));
    };
    for (unsigned b = 0; b < 256; ++b) {
      std::string one(1, static_cast<char>(b));
      if (sjis::isLead(static_cast<unsigned char>(b))) continue;
      std::string out;
      folder_.fold(one, 0, one.size(), out);
      add(out, one);
      for (char mark : {'\xDE', '\xDF'}) {
        std::string two = one + mark;
        out.clear();
        folder_.fold(two, 0, two.size(), out);
        add(out, two);                                                  // ｶﾞ to ガ
        if (out.size() == 4) add(out.substr(2), std::string(1, mark));  // ｳﾞ to ウ゛
      }
    }
    return table;
  }

  // Every unit of unfolded text whose folding is the character `c`.
  static std::vector<std::string> unfoldedForms(const UnfoldTable& table, const std::string& c) {
    std::vector<std::string> forms;
    if (c.size() == 2) forms.push_back(c);  // a double-byte character stands for itself
    if (auto it = table.find(c); it != table.end())
      for (const auto& form : it->second)
        if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
    return forms;
  }

  // Where the first unfolded form of the anchor lies, or npos.
  std::size_t firstAnchor(std::string_view line, std::size_t from) const {
    if (anchor_.empty()) return from;
    std::size_t first = NeedleFinder::npos;
    for (const auto& form : anchor_) first = std::min(first, form.find(line.data(), from, line.size()));
    return first;
  }

  // The start of the unit that holds byte p, when text is read from `from`.
  std::size_t unitStart(std::string_view line, std::size_t from, std::size_t p) const {
    if (p <= from) return from;
    const char* base = line.data() + from;
    if (!sjis::startsChar(base, line.data() + p)) --p;
    const auto b = static_cast<unsigned char>(line[p]);
    if (p > from && (b == 0xDE || b == 0xDF) && folder_.absorbsMark(static_cast<unsigned char>(line[p - 1])) &&
        sjis::startsChar(base, line.data() + p - 1))
      --p;
    return p;
  }

  // Folds the line window by window, so a 200 MB line costs a window of
  // buffer, not twice its size; a hit running past a window's end is found
  // again by the next window, which starts early enough to hold it.
  std::optional<Span> findFolded(std::string_view line, std::size_t from) {
    const std::size_t k = needle_.size();
    const std::size_t n = line.size();
    const std::size_t window = std::max<std::size_t>(kWindow, 4 * k);
    // A hit holds a unit in one of the anchor's forms, and its unfolded
    // length is at most its folded length: it starts at most k bytes before.
    const std::size_t anchor = firstAnchor(line, from);
    if (anchor == NeedleFinder::npos) return std::nullopt;
    std::size_t pos = unitStart(line, from, anchor > from + k ? anchor - k : from);
    while (pos < n) {
      const std::size_t until = n - pos > window ? pos + window : n;
      reserve(Folder::maxFolded(until - pos));
      std::size_t written = 0;
      const std::size_t next = folder_.foldInto(line, pos, until, buffer_.get(), written);
      if (auto at = findAtCharStart(needle_, buffer_.get(), 0, written)) {
        Folder::Cursor cursor = folder_.cursorAt(pos);
        folder_.advance(line, cursor, *at);
        const std::size_t start = cursor.original;
        folder_.advance(line, cursor, *at + k);
        return Span{start, cursor.original};
      }
      if (next >= n) return std::nullopt;
      std::size_t restart = written >= k ? folder_.originalOffset(line, pos, written - k + 1, true) : pos;
      pos = restart > pos ? restart : next;
    }
    return std::nullopt;
  }

  void reserve(std::size_t size) {
    if (size <= capacity_) return;
    buffer_ = std::make_unique<char[]>(size);
    capacity_ = size;
  }

  static constexpr std::size_t kWindow = 64 * 1024;
  Folder folder_;
  bool folding_ = false;
  NeedleFinder needle_;               // after folder_ and folding_: built from the folded keyword
  std::vector<NeedleFinder> anchor_;  // the unfolded forms of one keyword character
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

class AwkMatcher final : public Matcher {
 public:
  explicit AwkMatcher(std::string_view pattern) { engine_.SetRegExp(pattern); }

  std::optional<Span> find(std::string_view line, std::size_t from) override {
    if (from > line.size()) return std::nullopt;
    TAWKStr::Result r = engine_.Match(line.substr(from));
    if (r.position == 0) return std::nullopt;
    std::size_t start = from + r.position - 1;
    return Span{start, start + r.length};
  }

 private:
  TAWKStr engine_;
};

class PerlMatcher final : public Matcher {
 public:
  // The pattern is prepared here, against an empty subject: a pattern the
  // component rejects raises its error before any line, so an error on a
  // line can only be the component giving up on that line.
  explicit PerlMatcher(std::string_view keyword) : pattern_("m/" + std::string(keyword) + "/") {
    TBRegExp::shared().Match(pattern_, std::string_view());
  }

  std::optional<Span> find(std::string_view line, std::size_t from) override {
    if (from > line.size()) return std::nullopt;
    TBRegExp& re = TBRegExp::shared();
    bool matched = false;
    try {
      matched = re.Match(pattern_, line.substr(from));
    } catch (const EBRegExpError& e) {
      throw MatchLimitError(matchLimitMessage(e.what()));
    }
    if (!matched) return std::nullopt;
    std::size_t start = from + re.MatchPos() - 1;
    return Span{start, start + re.MatchLength()};
  }

 private:
  std::string pattern_;
};

// Every hit carries its excerpt into a result row; on a line of megabytes a
// whole-line excerpt per hit would take memory without bound.
constexpr std::size_t kMaxExcerpt = 64 * 1024;

bool startsChar(std::string_view text, std::size_t offset) {
  return sjis::startsChar(text.data(), text.data() + offset);
}

// The part of the line an expression hit's excerpt shows (see hitExcerpt).
Span excerptSpan(std::string_view line, std::size_t position);

}  // namespace

std::string matchLimitMessage(const std::string& engineMessage) {
  return "正規表現の照合が複雑すぎるため中止しました（" + engineMessage + "）";
}

std::unique_ptr<Matcher> makeMatcher(MatchMode mode, std::string_view keyword, bool casesense, bool zenhansense) {
  switch (mode) {
    case MatchMode::Awk: return std::make_unique<AwkMatcher>(keyword);
    case MatchMode::Perl: return std::make_unique<PerlMatcher>(keyword);
    case MatchMode::Plain: break;
  }
  return std::make_unique<PlainMatcher>(keyword, casesense, zenhansense);
}

namespace {

// Asks the sink to breathe after kBreatheEvery units of work (a line handed
// to a matcher, a hit) or kBreatheBytes of text passed, whichever comes first.
class Breather {
 public:
  explicit Breather(HitSink& sink) : sink_(sink) {}
  // One unit of work done, the scan being at `offset` of the joined text.
  bool tick(std::size_t offset) {
    if (++work_ < kBreatheEvery && !far(offset)) return true;
    return breathe(offset);
  }
  // Text passed up to `offset` without work.
  bool passed(std::size_t offset) { return !far(offset) || breathe(offset); }

 private:
  // A line handed over after a window that ended inside it starts before
  // the mark: no distance.
  bool far(std::size_t offset) const { return offset > mark_ && offset - mark_ >= kBreatheBytes; }
  bool breathe(std::size_t offset) {
    work_ = 0;
    mark_ = offset;
    return sink_.breathe();
  }
  HitSink& sink_;
  std::size_t work_ = 0;
  std::size_t mark_ = 0;
};

Hit makeHit(std::size_t number, std::string_view line, Span span, bool cut) {
  Hit hit;
  hit.line = number;
  hit.position = span.start + 1;
  hit.length = span.end - span.start;
  const Span excerpt = cut || line.size() > kMaxExcerpt ? excerptSpan(line, hit.position) : Span{0, line.size()};
  hit.excerpt = line.substr(excerpt.start, excerpt.end - excerpt.start);
  hit.excerptStart = excerpt.start;
  hit.lineText = line;
  return hit;
}

// Every hit of one line, left to right. False when the sink ended the scan.
bool scanLine(Matcher& matcher, std::size_t number, std::string_view line, std::size_t offset, bool cut, HitSink& sink,
              Breather& breather) {
  std::size_t from = 0;
  while (from < line.size()) {
    std::optional<Span> span = matcher.find(line, from);
    if (!span) break;
    if (!sink.onHit(makeHit(number, line, *span, cut)) || !breather.tick(offset + span->start)) return false;
    if (span->end > span->start) {
      from = span->end;
      // A keyword that ends in half a character (a lone lead byte) ends its
      // hit inside one; the next find starts at a character, as find() wants.
      if (from < line.size() && !startsChar(line, from)) ++from;
    } else {
      // An empty hit leaves the rest as it was: step one character on.
      if (span->end >= line.size()) break;
      from = span->end + sjis::charLength(line.data() + span->end, line.data() + line.size());
    }
  }
  return true;
}

// The line holding byte `offset` of the joined text, looking forward from
// `line` (at or before it) a few lines before searching.
std::size_t lineHolding(const extract::LineText& lines, std::size_t line, std::size_t offset) {
  for (int step = 0; step < 8; ++step) {
    if (line + 1 >= lines.size() || offset < lines.lineStart(line + 1)) return line;
    ++line;
  }
  return lines.lineOf(offset);
}

// Lines are read in the joined text as they are on their own: the LF before
// a line is no lead byte, so whether a byte starts a character is the same
// read from the line's start or from the text's. A needle without CR or LF
// never spans two lines.

// Plain hits that are byte strings of the text: the needle is looked for
// over the whole text, and each occurrence at a character start is a hit of
// its line. After a hit the search goes on at its end, exactly as the line
// by line scan does (a hit ending inside a character leaves that
// character's second byte, which the character check passes over).
void scanExact(const extract::LineText& lines, const NeedleFinder& needle, bool cut, HitSink& sink) {
  const char* text = lines.joined().data();
  const std::size_t n = lines.joined().size();
  const std::size_t k = needle.size();
  sjis::BoundaryCursor cursor(text);
  Breather breather(sink);
  std::size_t line = 0;
  std::size_t pos = 0;
  while (pos < n) {
    if (!breather.passed(pos)) return;
    // Occurrences starting in [pos, limit): the sink breathes between windows.
    const std::size_t limit = n - pos > kBreatheBytes ? pos + kBreatheBytes : n;
    const std::size_t at = needle.find(text, pos, std::min(n, limit + k - 1));
    if (at == NeedleFinder::npos) {
      pos = limit;
      continue;
    }
    pos = at + 1;
    if (!cursor.startsChar(text + at)) continue;
    line = lineHolding(lines, line, at);
    const std::size_t start = lines.lineStart(line);
    if (at + k > lines.lineEnd(line)) continue;  // not for a needle without CR or LF
    const Span span{at - start, at - start + k};
    if (!sink.onHit(makeHit(line, lines[line], span, cut)) || !breather.tick(at)) return;
    pos = at + k;
  }
}

// Width folded plain hits change lengths, so they are not looked for over
// the whole text; a line is handed to the matcher only when one of the
// anchor's forms starts a character in it (every hit holds one of them as a
// unit of its own, and units start characters, so a line without one has no
// hit). Each form's next occurrence is kept, so the text is
// searched once for each form however many lines are handed over. Where
// most lines hold a form, looking for the forms first only doubles the
// matcher's own look: when kDenseRun lines handed over in a row came from at
// most twice as many lines, the next kDenseLines lines go to the matcher one
// by one.
void scanFolded(const extract::LineText& lines, PlainMatcher& matcher, bool cut, HitSink& sink) {
  constexpr std::size_t kDenseRun = 16;
  constexpr std::size_t kDenseLines = 1024;
  constexpr std::size_t npos = NeedleFinder::npos;
  const std::vector<NeedleFinder>& forms = matcher.anchors();
  Breather breather(sink);
  auto hand = [&](std::size_t number) {
    const std::size_t start = lines.lineStart(number);
    return breather.tick(start) && scanLine(matcher, number, lines[number], start, cut, sink, breather);
  };
  if (forms.empty()) {
    for (std::size_t number = 0; number < lines.size(); ++number)
      if (!hand(number)) return;
    return;
  }
  const char* text = lines.joined().data();
  const std::size_t n = lines.joined().size();
  struct Form {
    const NeedleFinder* needle;
    sjis::BoundaryCursor cursor;
    // The first occurrence at a character start from where the form was last
    // looked for up to `upto` (occurrences starting before it), or npos.
    std::size_t next;
    std::size_t upto;
  };
  std::vector<Form> state;
  for (const NeedleFinder& f : forms) state.push_back(Form{&f, sjis::BoundaryCursor(text), npos, 0});
  std::size_t line = 0;      // the line last handed over (or 0)
  std::size_t runStart = 0;  // the first line of the current run
  std::size_t run = 0;       // lines handed over since then
  bool dense = false;
  std::size_t pos = 0;
  while (pos < n) {
    if (dense) {
      const std::size_t until = std::min(lines.size(), line + 1 + kDenseLines);
      while (line + 1 < until)
        if (!hand(++line)) return;
      dense = false;
      runStart = until;
      run = 0;
      pos = until < lines.size() ? lines.lineStart(until) : n;
      continue;
    }
    if (!breather.passed(pos)) return;
    const std::size_t limit = n - pos > kBreatheBytes ? pos + kBreatheBytes : n;
    std::size_t first = npos;
    for (Form& f : state) {
      if (f.next == npos || f.next < pos) {
        std::size_t from = f.next == npos ? std::max(pos, f.upto) : pos;
        f.next = npos;
        const std::size_t k = f.needle->size();
        while (from < limit) {
          const std::size_t at = f.needle->find(text, from, std::min(n, limit + k - 1));
          if (at == npos) break;
          if (f.cursor.startsChar(text + at)) {
            f.next = at;
            break;
          }
          from = at + 1;
        }
        f.upto = std::max(f.upto, limit);
      }
      first = std::min(first, f.next);
    }
    if (first == npos) {
      pos = limit;
      continue;
    }
    line = lineHolding(lines, line, first);
    if (!hand(line)) return;
    if (++run == kDenseRun) {
      dense = line + 1 - runStart <= 2 * kDenseRun;
      runStart = line + 1;
      run = 0;
    }
    pos = line + 1 < lines.size() ? lines.lineStart(line + 1) : n;
  }
}

}  // namespace

namespace {

// The plain matcher of the thread's last request. Made once per keyword and
// options, not once per text: with width folding it learns the unfolded forms
// of every character first, which costs more than scanning a small text.
PlainMatcher& plainMatcherFor(const ScanRequest& request) {
  struct Cached {
    std::string keyword;
    bool casesense = true;
    bool zenhansense = true;
    std::unique_ptr<PlainMatcher> matcher;
  };
  thread_local Cached cached;
  if (!cached.matcher || cached.keyword != request.keyword || cached.casesense != request.casesense ||
      cached.zenhansense != request.zenhansense) {
    cached.matcher.reset();
    cached.matcher = std::make_unique<PlainMatcher>(request.keyword, request.casesense, request.zenhansense);
    cached.keyword = request.keyword;
    cached.casesense = request.casesense;
    cached.zenhansense = request.zenhansense;
  }
  return *cached.matcher;
}

}  // namespace

void scanText(const extract::LineText& lines, const ScanRequest& request, HitSink& sink) {
  if (request.keyword.empty()) {
    sink.onListing(listingExcerpt(lines, request.listTail));
    return;
  }
  const bool cut = request.mode != MatchMode::Plain || request.cutPlainExcerpts;
  if (request.mode == MatchMode::Plain) {
    PlainMatcher& matcher = plainMatcherFor(request);
    // Lines hold no CR or LF, so such a keyword hits nowhere.
    if (matcher.foldedKeyword().find_first_of("\r\n") != std::string::npos) return;
    if (const NeedleFinder* needle = matcher.exactNeedle())
      scanExact(lines, *needle, cut, sink);
    else
      scanFolded(lines, matcher, cut, sink);
    return;
  }
  auto matcher = makeMatcher(request.mode, request.keyword, request.casesense, request.zenhansense);
  Breather breather(sink);
  for (std::size_t number = 0; number < lines.size(); ++number) {
    const std::size_t offset = lines.lineStart(number);
    if (!breather.tick(offset) || !scanLine(*matcher, number, lines[number], offset, cut, sink, breather)) return;
  }
}

std::string hitExcerpt(std::string_view line, std::size_t position) {
  const Span excerpt = excerptSpan(line, position);
  return std::string(line.substr(excerpt.start, excerpt.end - excerpt.start));
}

namespace {

Span excerptSpan(std::string_view line, std::size_t position) {
  const std::size_t length = line.size();
  std::size_t start = 0;
  std::size_t end = length;
  if (position > 10 && position <= length + 1) {
    start = position - 11;  // byte position - 10, 0-based
    end = start + std::min(length - 10, length - start);
  }
  end = std::min(end, start + kMaxExcerpt);
  if (start > 0 && !startsChar(line, start)) --start;
  if (end < length && !startsChar(line, end)) ++end;
  return Span{start, end};
}

}  // namespace

std::string listingExcerpt(const extract::LineText& lines, bool tail) {
  constexpr std::size_t kLimit = 100;
  const std::size_t total = lines.textBytes();
  std::string out;
  if (total < kLimit) {
    for (std::string_view l : lines) out += l;
    return out;
  }
  if (!tail) {
    for (std::string_view l : lines) {
      std::size_t take = std::min(l.size(), kLimit - out.size());
      out.append(l.substr(0, take));
      if (out.size() == kLimit) {
        if (take < l.size() && !startsChar(l, take)) out += l[take];  // the rest of a cut character
        break;
      }
    }
    return out;
  }
  std::vector<std::string_view> pieces;
  std::size_t need = kLimit;
  for (std::size_t i = lines.size(); i > 0 && need > 0; --i) {
    std::string_view l = lines[i - 1];
    if (l.size() <= need) {
      pieces.push_back(l);
      need -= l.size();
      continue;
    }
    std::size_t start = l.size() - need;
    if (!startsChar(l, start)) --start;  // the first half of a cut character
    pieces.push_back(l.substr(start));
    need = 0;
  }
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) out += *it;
  return out;
}

LineFind findInLine(std::string_view line, std::string_view findText, MatchMode mode) {
  switch (mode) {
    case MatchMode::Awk: {
      TAWKStr& awk = TAWKStr::shared();
      awk.SetRegExp(findText);
      TAWKStr::Result r = awk.Match(line);
      return {r.position, r.length};
    }
    case MatchMode::Perl: {
      TBRegExp& re = TBRegExp::shared();
      if (!re.Match("m/" + std::string(findText) + "/", line)) return {};
      return {re.MatchPos(), re.MatchLength()};
    }
    case MatchMode::Plain: break;
  }
  if (findText.empty()) return {};
  auto at = findAtCharStart(NeedleFinder(std::string(findText), false), line.data(), 0, line.size());
  if (!at) return {};
  return {*at + 1, findText.size()};
}

}  // namespace zen::search
