// The three matchers with a fuzzed keyword and text: the plain matcher with
// its case and width folding, the AWK-style engine and the Perl-style
// component; the scan with its excerpts (plain: the whole-text search against
// the matcher asked line by line); the preview's single-line find.
//
// Input: one byte of choices, the keyword up to the first LF, then the text.
#include "fuzzutil.h"

#include "extract/linetext.h"
#include "extract/textreader.h"
#include "platform/errors.h"
#include "search/matcher.h"
#include "search/matchsjis.h"
#include "search/widthfold.h"

using namespace zen;
using search::MatchMode;

namespace {

// Each line costs the expression engines up to their time limit, so a few lines do.
constexpr std::size_t kMaxLines = 8;

struct Recorder final : search::HitSink {
  std::vector<search::Hit> hits;
  std::string listing;
  bool listed = false;
  bool onHit(const search::Hit& hit) override {
    hits.push_back(hit);
    return hits.size() < 1000;
  }
  void onListing(const std::string& excerpt) override {
    listing = excerpt;
    listed = true;
  }
};

bool startsChar(std::string_view line, std::size_t at) { return sjis::startsChar(line.data(), line.data() + at); }

// The plain search done the slow, obvious way: fold the whole rest of the line
// and look at every character start of the folding.
std::optional<search::Span> plainReference(std::string_view line, std::size_t from, std::string_view keyword,
                                           bool casesense, bool zenhansense) {
  const search::Folder folder(!casesense, !zenhansense);
  std::string key, folded;
  folder.fold(keyword, 0, keyword.size(), key);
  folder.fold(line, from, line.size(), folded);
  if (key.empty()) return std::nullopt;
  for (std::size_t at = 0; at + key.size() <= folded.size();
       at += sjis::charLength(folded.data() + at, folded.data() + folded.size())) {
    if (folded.compare(at, key.size(), key) != 0) continue;
    search::Folder::Cursor cursor = folder.cursorAt(from);
    folder.advance(line, cursor, at);
    const std::size_t start = cursor.original;
    folder.advance(line, cursor, at + key.size());
    return search::Span{start, cursor.original};
  }
  return std::nullopt;
}

struct Expected {
  std::size_t line, position, length;
  std::string excerpt;
};

// The scan done line by line with the matcher, up to `limit` hits.
std::vector<Expected> lineByLine(const std::vector<std::string>& lines, const search::ScanRequest& request,
                                 std::size_t limit) {
  auto matcher = search::makeMatcher(request.mode, request.keyword, request.casesense, request.zenhansense);
  std::vector<Expected> hits;
  for (std::size_t number = 0; number < lines.size() && hits.size() < limit; ++number) {
    const std::string& line = lines[number];
    for (std::size_t from = 0; from < line.size() && hits.size() < limit;) {
      const auto span = matcher->find(line, from);
      if (!span) break;
      const std::size_t position = span->start + 1;
      const bool whole = !request.cutPlainExcerpts && line.size() <= 64 * 1024;
      hits.push_back({number, position, span->end - span->start, whole ? line : search::hitExcerpt(line, position)});
      from = span->end;
      if (from < line.size() && !startsChar(line, from)) ++from;
    }
  }
  return hits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  const auto mode = static_cast<MatchMode>(choice % 3);
  const bool casesense = (choice & 4) != 0;
  const bool zenhansense = (choice & 8) != 0;
  const std::string keyword(in.until('\n'));
  std::vector<std::string> lines = extract::splitLines(in.rest());
  if (lines.size() > kMaxLines) lines.resize(kMaxLines);

  try {
    auto matcher = search::makeMatcher(mode, keyword, casesense, zenhansense);
    // A keyword cut inside a character is the user's own doing; the reference
    // is only asked about whole ones.
    const bool wholeKeyword = sjis::startsChar(keyword.data(), keyword.data() + keyword.size());
    for (const std::string& line : lines) {
      std::size_t from = 0;
      for (int step = 0; step < 64 && from <= line.size(); ++step) {
        const std::optional<search::Span> span = matcher->find(line, from);
        if (mode == MatchMode::Plain && wholeKeyword) {
          const auto expected = plainReference(line, from, keyword, casesense, zenhansense);
          ZEN_FUZZ_CHECK(span.has_value() == expected.has_value());
          if (span) ZEN_FUZZ_CHECK(span->start == expected->start && span->end == expected->end);
        }
        if (!span) break;
        ZEN_FUZZ_CHECK(from <= span->start && span->start <= span->end && span->end <= line.size());
        if (mode == MatchMode::Plain) ZEN_FUZZ_CHECK(span->end > span->start && startsChar(line, span->start));
        if (span->end >= line.size()) break;
        // On as the line scan goes on: at the next character start.
        from = span->end > span->start
                   ? span->end
                   : span->end + sjis::charLength(line.data() + span->end, line.data() + line.size());
        if (!startsChar(line, from)) ++from;
      }
    }

    search::ScanRequest request;
    request.keyword = keyword;
    request.mode = mode;
    request.casesense = casesense;
    request.zenhansense = zenhansense;
    request.listTail = (choice & 16) != 0;
    request.cutPlainExcerpts = (choice & 32) != 0;
    Recorder sink;
    const extract::LineText text(lines);  // the hits point into it
    search::scanText(text, request, sink);
    ZEN_FUZZ_CHECK(sink.listed == keyword.empty());
    if (mode == MatchMode::Plain && !keyword.empty()) {
      // The plain scan searches the whole text at once: the same hits as
      // asking the matcher line by line.
      const auto expected = lineByLine(lines, request, sink.hits.size());
      ZEN_FUZZ_CHECK(expected.size() == sink.hits.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const search::Hit& hit = sink.hits[i];
        ZEN_FUZZ_CHECK(hit.line == expected[i].line && hit.position == expected[i].position &&
                       hit.length == expected[i].length && hit.excerpt == expected[i].excerpt);
      }
    }
    if (sink.listed) ZEN_FUZZ_CHECK(sink.listing.size() <= 101);
    for (const search::Hit& hit : sink.hits) {
      ZEN_FUZZ_CHECK(hit.line < lines.size());
      const std::string& line = lines[hit.line];
      ZEN_FUZZ_CHECK(hit.position >= 1 && hit.position - 1 + hit.length <= line.size());
      if (mode == MatchMode::Plain) ZEN_FUZZ_CHECK(startsChar(line, hit.position - 1));
      ZEN_FUZZ_CHECK(line.find(hit.excerpt) != std::string::npos);
    }

    if (!lines.empty()) {
      const search::LineFind found = search::findInLine(lines[0], keyword, mode);
      if (found.position != 0) ZEN_FUZZ_CHECK(found.position - 1 + found.length <= lines[0].size());
    }
  } catch (const Error&) {
    // A pattern the engine rejects, or one that ran into its limits.
  }
  return 0;
}
