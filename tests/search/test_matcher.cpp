// Keyword matching: the line scan in the three modes (hits, positions,
// lengths, excerpts), the listing without a keyword, the preview's single-line
// find, the engines' errors and limits.
#include "search/matcher.h"

#include "platform/encoding.h"
#include "platform/errors.h"
#include "search/matchawk.h"
#include "search/matchonig.h"
#include "search/matchsjis.h"
#include "search/tbregexp.h"
#include "search/widthfold.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace zen::search;
using zen::test::sjis;

namespace {

std::string utf8(std::string_view cp932) { return zen::platform::cp932ToUtf8(cp932); }

// Records every callback as one readable line: "line:position+length excerpt".
class RecordingSink : public HitSink {
 public:
  explicit RecordingSink(std::size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
  bool onHit(const Hit& hit) override {
    log.push_back(std::to_string(hit.line) + ":" + std::to_string(hit.position) + "+" + std::to_string(hit.length) +
                  " " + utf8(hit.excerpt));
    return log.size() < stopAfter_;
  }
  void onListing(const std::string& excerpt) override { log.push_back("listed " + utf8(excerpt)); }
  std::vector<std::string> log;

 private:
  std::size_t stopAfter_;
};

std::vector<std::string> scan(const ScanRequest& request, const std::vector<std::string>& lines) {
  RecordingSink sink;
  scanText(zen::extract::LineText(lines), request, sink);
  return sink.log;
}

ScanRequest plain(std::string keyword, bool casesense = true, bool zenhansense = true) {
  ScanRequest r;
  r.keyword = std::move(keyword);
  r.casesense = casesense;
  r.zenhansense = zenhansense;
  return r;
}

ScanRequest expression(MatchMode mode, std::string pattern) {
  ScanRequest r;
  r.keyword = std::move(pattern);
  r.mode = mode;
  r.casesense = false;  // the expression modes ignore both options
  r.zenhansense = false;
  return r;
}

std::vector<std::string> sjisLines(std::initializer_list<const char*> utf8Lines) {
  std::vector<std::string> out;
  for (const char* l : utf8Lines) out.push_back(sjis(l));
  return out;
}

using Log = std::vector<std::string>;

}  // namespace

TEST(PlainScan, HitsPositionsLengthsAndWholeLineExcerpts) {
  struct Case {
    const char* what;
    ScanRequest request;
    std::vector<std::string> lines;
    Log expected;
  } cases[] = {
      {"case-insensitive single-byte keyword",
       plain("abc", false),
       sjisLines({"ABC", "x Abc", "abc", "ＡＢＣ"}),
       {"0:1+3 ABC", "1:3+3 x Abc", "2:1+3 abc"}},
      {"case counts by default", plain("abc"), sjisLines({"ABC", "abc"}), {"1:1+3 abc"}},
      {"hits never overlap", plain("aa"), sjisLines({"aaaa"}), {"0:1+2 aaaa", "0:3+2 aaaa"}},
      {"two hits in one line share the line",
       plain(sjis("検索")),
       sjisLines({"検索と検索", "", "全文検索"}),
       {"0:1+4 検索と検索", "0:7+4 検索と検索", "2:5+4 全文検索"}},
      {"half-width keyword finds both widths",
       plain(sjis("ｶﾞｲﾄﾞ"), true, false),
       sjisLines({"xxガイド", "ｶﾞｲﾄﾞ", "ガｲﾄﾞです"}),
       {"0:3+6 xxガイド", "1:1+5 ｶﾞｲﾄﾞ", "2:1+5 ガｲﾄﾞです"}},
      {"full-width keyword finds half-width text",
       plain(sjis("ＡＢＣ１"), true, false),
       sjisLines({"xABC1", "ABc1"}),
       {"0:2+4 xABC1"}},
      {"both options: lower-cased, then widened",
       plain("abc", false, false),
       sjisLines({"ＡＢＣ", "ａｂｃ", "AbC"}),
       {"1:1+6 ａｂｃ", "2:1+3 AbC"}},
      {"a katakana keyword part of ｳﾞ", plain(sjis("ウ"), true, false), sjisLines({"ｳﾞｧ"}), {"0:1+1 ｳﾞｧ"}},
      {"the mark of ｳﾞ on its own", plain(sjis("゛"), true, false), sjisLines({"ｳﾞｧ"}), {"0:2+1 ｳﾞｧ"}},
      {"a keyword folding cannot touch", plain(sjis("漢字"), false, false), sjisLines({"ｶﾞ漢字"}), {"0:3+4 ｶﾞ漢字"}},
      {"hits at both ends of neighbouring lines",
       plain("ab"),
       sjisLines({"xab", "abx", "ab", "", "abab"}),
       {"0:2+2 xab", "1:1+2 abx", "2:1+2 ab", "4:1+2 abab", "4:3+2 abab"}},
      {"a keyword never joins two lines", plain("ba"), sjisLines({"xb", "ax"}), {}},
      {"a keyword holding a line break never hits", plain("b\r\na"), sjisLines({"xb", "ax"}), {}},
      {"a lone lead byte ending a line leaves the next line whole", plain("A"), {"x\x82", "A"}, {"1:1+1 A"}},
      {"a keyword ending in a lone lead byte, twice in a line",
       plain("A\x82"),
       {"A\x82\xA0"
        "A\x82\xA0"},
       {"0:1+2 " + utf8("A\x82\xA0"
                        "A\x82\xA0"),
        "0:4+2 " + utf8("A\x82\xA0"
                        "A\x82\xA0")}},
      {"a half-width form as the second byte of a character is no hit",
       plain(sjis("ﾃ"), true, false),
       {"\x82\xC3", sjis("xﾃ"), sjis("テ")},
       {"1:2+1 xﾃ", "2:1+2 テ"}},
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.request, c.lines), c.expected) << c.what;
}

TEST(PlainScan, KeywordsMatchAtCharacterStartsOnly) {
  // ア is 0x83 0x41: its second byte is the letter A.
  EXPECT_EQ(scan(plain("A"), sjisLines({"アA"})), Log({"0:3+1 アA"}));
  EXPECT_EQ(scan(plain("a", false), sjisLines({"ア", "イ"})), Log());
  // Case folding treats a mixed keyword and the line alike.
  EXPECT_EQ(scan(plain(sjis("Aア"), false), sjisLines({"aア", "Aア", "Aイ"})), Log({"0:1+3 aア", "1:1+3 Aア"}));
  // A second byte equal to the keyword's first byte, then the real hit.
  const std::string line =
      "\x83\x83\x83"
      "A";  // ャ then a lone lead byte and A
  EXPECT_EQ(scan(plain("\x83"
                       "A"),
                 {line}),
            Log({"0:3+2 " + utf8(line)}));
}

// The plain rule spelled out naively: fold the rest of the line, compare at
// every character start of the folding, map the hit back, go on after it.
std::vector<std::pair<std::size_t, std::size_t>> naivePlain(const std::string& line, const std::string& keyword,
                                                            bool casesense, bool zenhansense) {
  Folder folder(!casesense, !zenhansense);
  std::string key;
  folder.fold(keyword, 0, keyword.size(), key);
  std::vector<std::pair<std::size_t, std::size_t>> hits;
  std::size_t from = 0;
  while (from < line.size() && !key.empty()) {
    const std::string rest = line.substr(from);
    std::string folded;
    folder.fold(rest, 0, rest.size(), folded);
    std::size_t found = std::string::npos;
    for (std::size_t i = 0; i + key.size() <= folded.size();) {
      if (folded.compare(i, key.size(), key) == 0) {
        found = i;
        break;
      }
      i += zen::sjis::charLength(folded.data() + i, folded.data() + folded.size());
    }
    if (found == std::string::npos) break;
    std::size_t start = from + folder.originalOffset(rest, 0, found);
    std::size_t end = from + folder.originalOffset(rest, 0, found + key.size());
    hits.emplace_back(start + 1, end - start);
    from = end;
  }
  return hits;
}

TEST(PlainScan, AgreesWithTheNaiveRuleOnRandomText) {
  // Units chosen to meet every path: letters in both cases, katakana that
  // take or refuse marks, loose marks, ア whose second byte is "A", lone lead
  // bytes, full-width forms, kanji.
  const std::string units[] = {"a",        "A",        "b",        "B",        "x",        " ",        "1",
                               "\xB6",     "\xB3",     "\xDE",     "\xDF",     "\x83\x41", "\x83\x4B", "\x83\x45",
                               "\x81\x4A", "\x82\x60", "\x82\x81", "\x8C\x9F", "\x83",     "\x82",     "\xA2"};
  std::mt19937 random(2005);
  auto text = [&](std::size_t count) {
    std::string t;
    for (std::size_t i = 0; i < count; ++i) t += units[random() % std::size(units)];
    return t;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string line = text(random() % 60);
    std::string keyword = text(1 + random() % 3);
    // Keywords come from the user: a keyword ending in half a character
    // is not what this rule is about.
    if (!zen::sjis::startsChar(keyword.data(), keyword.data() + keyword.size())) keyword.pop_back();
    if (keyword.empty()) continue;
    const bool casesense = random() % 2, zenhansense = random() % 2;
    std::vector<std::pair<std::size_t, std::size_t>> got;
    auto matcher = makeMatcher(MatchMode::Plain, keyword, casesense, zenhansense);
    for (std::size_t from = 0; from < line.size();) {
      auto span = matcher->find(line, from);
      if (!span) break;
      got.emplace_back(span->start + 1, span->end - span->start);
      from = span->end;
    }
    ASSERT_EQ(got, naivePlain(line, keyword, casesense, zenhansense))
        << "line " << utf8(line) << " keyword " << utf8(keyword) << " case " << casesense << " width " << zenhansense;
  }
}

TEST(PlainScan, ALongWidthFoldedKeywordFindsItsOtherWidthForms) {
  // A keyword of thousands of characters: the same hits as a short one.
  std::string keyword, text;
  for (int i = 0; i < 2000; ++i) {
    keyword += sjis("ｶﾞｲﾄﾞＡb漢");
    text += sjis("ガイドAｂ漢");
  }
  const std::string line = "x" + text + "y";
  auto matcher = makeMatcher(MatchMode::Plain, keyword, true, false);
  auto span = matcher->find(line, 0);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->start, 1u);
  EXPECT_EQ(span->end, 1 + text.size());
  EXPECT_FALSE(matcher->find(line, 2));
  EXPECT_FALSE(makeMatcher(MatchMode::Plain, keyword + "z", true, false)->find(line, 0));
}

TEST(PlainScan, WindowedFoldingFindsHitsAcrossWindowsOfALongLine) {
  // A folded line is searched window by window (64 KiB); put hits on both
  // sides of the first window's end and straddling it.
  for (std::size_t at : {65530u, 65533u, 65536u, 70000u}) {
    std::string line(at, 'x');
    line += sjis("ｶﾞｲﾄﾞ");
    line += std::string(100000, 'y');
    RecordingSink sink;
    scanText(zen::extract::LineText{line}, plain(sjis("ガイド"), true, false), sink);
    ASSERT_EQ(sink.log.size(), 1u) << at;
    EXPECT_EQ(sink.log[0].substr(0, sink.log[0].find(' ')), "0:" + std::to_string(at + 1) + "+5") << at;
  }
}

namespace {

// Everything a sink is told of a hit, checked for consistency on the way.
struct HitRecord {
  std::size_t line, position, length;
  std::string excerpt;
  bool operator==(const HitRecord&) const = default;
};

std::ostream& operator<<(std::ostream& os, const HitRecord& h) {
  return os << h.line << ":" << h.position << "+" << h.length << " [" << utf8(h.excerpt) << "]";
}

class HitRecorder : public HitSink {
 public:
  explicit HitRecorder(const zen::extract::LineText& text) : text_(text) {}
  bool onHit(const Hit& hit) override {
    EXPECT_EQ(hit.lineText, text_[hit.line]);
    EXPECT_EQ(hit.excerpt.data(), hit.lineText.data() + hit.excerptStart);
    hits.push_back({hit.line, hit.position, hit.length, std::string(hit.excerpt)});
    return true;
  }
  void onListing(const std::string&) override { ADD_FAILURE() << "listed"; }
  std::vector<HitRecord> hits;

 private:
  const zen::extract::LineText& text_;
};

// The scan as it is defined: every line on its own, asking the matcher for
// the next hit from where the last one ended.
std::vector<HitRecord> scanLineByLine(const std::vector<std::string>& lines, const ScanRequest& request) {
  auto matcher = makeMatcher(request.mode, request.keyword, request.casesense, request.zenhansense);
  std::vector<HitRecord> hits;
  for (std::size_t number = 0; number < lines.size(); ++number) {
    const std::string& line = lines[number];
    for (std::size_t from = 0; from < line.size();) {
      auto span = matcher->find(line, from);
      if (!span) break;
      const std::size_t position = span->start + 1;
      const bool whole = !request.cutPlainExcerpts && line.size() <= 64 * 1024;
      hits.push_back({number, position, span->end - span->start, whole ? line : hitExcerpt(line, position)});
      from = span->end;
      if (from < line.size() && !zen::sjis::startsChar(line.data(), line.data() + from)) ++from;
    }
  }
  return hits;
}

}  // namespace

TEST(PlainScan, TheWholeTextSearchGivesTheHitsOfTheLineByLineScan) {
  // Shift_JIS-ish units: letters in both cases, full-width letters, katakana
  // of both widths with and without marks, loose marks, kanji, ア (second
  // byte "A"), characters whose second byte is a half-width kana, lone lead
  // bytes, and the odd control byte.
  const std::string units[] = {"a",        "A",        "b",        "B",        " ",        "1",
                               "\xB6",     "\xB3",     "\xC3",     "\xDE",     "\xDF",     "\x83\x41",
                               "\x83\x4B", "\x83\x65", "\x82\x60", "\x82\x81", "\x82\xC3", "\x8C\x9F",
                               "\x83",     "\x82",     "\x81\x4A", "\t",       "\xE0\xB6", "\xA0"};
  std::mt19937 random(1999);
  auto text = [&](std::size_t count) {
    std::string t;
    for (std::size_t i = 0; i < count; ++i) t += units[random() % std::size(units)];
    return t;
  };
  auto compare = [](const std::vector<std::string>& lines, const std::string& keyword, const std::string& what) {
    const zen::extract::LineText joined(lines);
    for (int options = 0; options < 8; ++options) {
      ScanRequest request = plain(keyword, options & 1, options & 2);
      request.cutPlainExcerpts = options & 4;
      HitRecorder sink(joined);
      scanText(joined, request, sink);
      ASSERT_EQ(sink.hits, scanLineByLine(lines, request))
          << what << " keyword " << utf8(keyword) << " options " << options;
    }
  };
  for (int round = 0; round < 600; ++round) {
    // Now and then a text of some hundred KiB, so hits meet the windows the
    // whole text is searched in.
    const std::size_t lineCount = round % 200 == 0 ? 6000 : random() % 40;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < lineCount; ++i) lines.push_back(random() % 6 == 0 ? "" : text(random() % 30));
    std::string keyword = text(1 + random() % 3);
    if (random() % 50 == 0) keyword.insert(random() % keyword.size(), random() % 2 ? "\r" : "\n");
    ASSERT_NO_FATAL_FAILURE(compare(lines, keyword, "round " + std::to_string(round)));
  }
  // Runs of lines that all hold a form of the keyword's most telling
  // character (ガ), some of them a hit, between stretches that hold none.
  std::vector<std::string> dense;
  const std::string denseUnits[] = {sjis("ｶﾞx"), sjis("ガＸ"), sjis("ガy"), sjis("zｶﾞ")};
  for (int i = 0; i < 3000; ++i) dense.push_back(i % 1000 > 600 ? "xyz" : denseUnits[random() % 4]);
  ASSERT_NO_FATAL_FAILURE(compare(dense, sjis("ガx"), "dense"));
}

TEST(Scan, TheSinkBreathesWhileLinesAreSkippedAndWhileHitsComeAndCanStop) {
  class Breathing : public HitSink {
   public:
    explicit Breathing(int stopAt) : stopAt_(stopAt) {}
    bool onHit(const Hit&) override {
      ++hits;
      return true;
    }
    void onListing(const std::string&) override {}
    bool breathe() override { return ++breaths != stopAt_; }
    int hits = 0, breaths = 0;

   private:
    int stopAt_;
  };
  // 4 MiB without a hit but in its last line, and 4096 hits in one line.
  std::vector<std::string> quiet(64 * 1024, std::string(62, 'x'));
  quiet.back() = sjis("ｶﾞｲﾄﾞ");
  const zen::extract::LineText skipped(quiet), busy({std::string(4096, 'x')});
  for (const ScanRequest& request : {plain(sjis("ｶﾞｲﾄﾞ")), plain(sjis("ガイド"), true, false)}) {
    Breathing all(0);
    scanText(skipped, request, all);
    EXPECT_EQ(all.hits, 1);
    EXPECT_GE(all.breaths, static_cast<int>(skipped.joined().size() / kBreatheBytes) - 1);
    Breathing stop(1);
    scanText(skipped, request, stop);
    EXPECT_EQ(stop.hits, 0);  // the stop came long before the last line
  }
  for (const ScanRequest& request : {plain("x"), plain("X", false, false), expression(MatchMode::Awk, "x")}) {
    Breathing all(0);
    scanText(busy, request, all);
    EXPECT_EQ(all.hits, 4096);
    EXPECT_GE(all.breaths, 4096 / static_cast<int>(kBreatheEvery));
    Breathing stop(2);  // the second breath, after 2 × 256 hits (the line counting as one)
    scanText(busy, request, stop);
    EXPECT_GE(stop.hits, 2 * static_cast<int>(kBreatheEvery) - 1);
    EXPECT_LE(stop.hits, 2 * static_cast<int>(kBreatheEvery));
  }
}

TEST(ExpressionScan, BothStylesGiveTheSameHitsAndExcerpts) {
  std::string forty;  // "0123456789" four times: byte n holds digit (n-1) % 10
  for (int i = 0; i < 4; ++i) forty += "0123456789";
  std::string at15 = forty, at30 = forty;
  at15[14] = 'Q';
  at30[29] = 'Q';
  struct Case {
    const char* what;
    std::string pattern;
    std::vector<std::string> lines;
    Log expected;
  } cases[] = {
      {"hits at 2 and 4, whole line for positions up to 10", "b", {"abcb"}, {"0:2+1 abcb", "0:4+1 abcb"}},
      {"hit at 15 of 40: bytes 5 to 34", "Q", {at15}, {"0:15+1 " + at15.substr(4, 30)}},
      {"hit at 30 of 40: bytes 20 to 40", "Q", {at30}, {"0:30+1 " + at30.substr(19)}},
      {"a hit ending the line ends its scan", "c+", {"abcc"}, {"0:3+2 abcc"}},
      {"each rest is a subject of its own", "^a", {"aaa"}, {"0:1+1 aaa", "0:2+1 aaa", "0:3+1 aaa"}},
      {"empty matches step one character on", "a*", {"baab"}, {"0:1+0 baab", "0:2+2 baab", "0:4+0 baab"}},
      {"stepping over a double-byte character", "x*", sjisLines({"あb"}), {"0:1+0 あb", "0:3+0 あb"}},
      {"case and width options are ignored", "abc", {"ABC", sjis("ａｂｃ")}, {}},
      {"NUL bytes are text", "b", {std::string("a\0b", 3)}, {"0:3+1 " + utf8(std::string("a\0b", 3))}},
      {"Shift_JIS characters",
       sjis("検[索査]"),
       sjisLines({"全文検索と検査"}),
       // at 11 to 20 the excerpt loses the last 21 - P bytes of the line
       {"0:5+4 全文検索と検査", "0:11+4 全文"}},
  };
  for (MatchMode mode : {MatchMode::Awk, MatchMode::Perl})
    for (const auto& c : cases)
      EXPECT_EQ(scan(expression(mode, c.pattern), c.lines), c.expected)
          << c.what << (mode == MatchMode::Awk ? " (AWK)" : " (Perl)");
}

TEST(ExpressionScan, ExcerptsAreWidenedToWholeCharacters) {
  // Bytes: a | あいうえお (2-11) | bcdef (12-16) | か (17-18) | Z (19) |
  // さしすせそたちつてと (20-39) | ! (40).
  const std::string line = sjis("aあいうえおbcdefかZさしすせそたちつてと!");
  ASSERT_EQ(line.size(), 40u);
  // Z at 19: the cut would run from byte 9, the second byte of え, for 30
  // bytes to byte 38, the first byte of と; both ends widen.
  EXPECT_EQ(scan(expression(MatchMode::Awk, "Z"), {line}), Log({"0:19+1 " + utf8(line.substr(7, 32))}));
  EXPECT_EQ(hitExcerpt(line, 19), line.substr(7, 32));
  // さ at 20: the cut starts at お and ends after と, nothing to widen.
  EXPECT_EQ(hitExcerpt(line, 20), line.substr(9, 30));
}

TEST(ExpressionScan, ExtendedSearchCutsPlainExcerptsToo) {
  std::string line = std::string(30, '-') + "key" + std::string(7, '-');
  ScanRequest request = plain("key");
  request.cutPlainExcerpts = true;
  EXPECT_EQ(scan(request, {line}), Log({"0:31+3 " + line.substr(20)}));
}

TEST(Scan, ExcerptsOfVeryLongLinesAreBounded) {
  // Beyond 64 KiB a line is cut like an expression hit, and to 64 KiB.
  std::string line(100000, 'x');
  line.replace(80000, 3, "key");
  std::vector<Hit> hits;
  struct : HitSink {
    std::vector<Hit>* out;
    bool onHit(const Hit& h) override {
      out->push_back(h);
      return true;
    }
    void onListing(const std::string&) override {}
  } sink;
  sink.out = &hits;
  const std::string fits = std::string(65533, 'y') + "key";
  const zen::extract::LineText lines(std::vector<std::string>{line, fits});  // the hits point into it
  scanText(lines, plain("key"), sink);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].excerpt, line.substr(79990, 65536));
  EXPECT_EQ(hits[1].excerpt, fits);  // up to 64 KiB the whole line
  // A double-byte character at the cut is kept whole.
  std::string wide = "x" + std::string(70000, '\x82');  // あ... after one single byte
  EXPECT_EQ(hitExcerpt(wide, 1).size(), 65537u);
}

TEST(Scan, ASinkCanEndTheScan) {
  RecordingSink sink(1);
  scanText(zen::extract::LineText(sjisLines({"a a", "a"})), plain("a"), sink);
  EXPECT_EQ(sink.log, Log({"0:1+1 a a"}));
}

TEST(Listing, WithoutAKeywordTheTextIsListedOnceWithAHundredBytes) {
  ScanRequest head = plain("");
  ScanRequest tail = plain("");
  tail.listTail = true;
  EXPECT_EQ(scan(head, sjisLines({"short", "text"})), Log({"listed shorttext"}));

  std::vector<std::string> lines = {std::string(60, 'a'), std::string(30, 'b'), std::string(40, 'c')};
  EXPECT_EQ(scan(head, lines), Log({"listed " + std::string(60, 'a') + std::string(30, 'b') + "cccccccccc"}));
  EXPECT_EQ(scan(tail, lines), Log({"listed " + std::string(30, 'a') + std::string(30, 'b') + std::string(40, 'c')}));

  // A double-byte character cut by the 100-byte limit is kept whole.
  std::vector<std::string> odd = {std::string(99, 'x') + sjis("漢字")};
  EXPECT_EQ(listingExcerpt(zen::extract::LineText(odd), false), std::string(99, 'x') + sjis("漢"));
  std::vector<std::string> oddTail = {"x" + sjis("漢字") + std::string(98, 'y')};
  EXPECT_EQ(listingExcerpt(zen::extract::LineText(oddTail), true), sjis("字") + std::string(98, 'y'));
}

TEST(LineFind, FirstHitOfTheFindTextInEachMode) {
  struct Case {
    MatchMode mode;
    std::string line, find;
    std::size_t position, length;
  } cases[] = {
      {MatchMode::Plain, sjis("アA"), "A", 3, 1}, {MatchMode::Plain, "abcabc", "ca", 3, 2},
      {MatchMode::Plain, "ABC", "abc", 0, 0},  // exactly as typed
      {MatchMode::Plain, "abc", "", 0, 0},        {MatchMode::Awk, "abbbc", "b+", 2, 3},
      {MatchMode::Awk, "abc", "x", 0, 0},         {MatchMode::Perl, "abbbc", "b+", 2, 3},
      {MatchMode::Perl, "abc", "x", 0, 0},        {MatchMode::Perl, "2004/03/09", "03/09", 6, 5},
  };
  for (const auto& c : cases) {
    LineFind f = findInLine(c.line, c.find, c.mode);
    EXPECT_EQ(f.position, c.position) << c.find;
    if (c.position) {
      EXPECT_EQ(f.length, c.length) << c.find;
    }
  }
}

TEST(Errors, RejectedPatternsEndTheScanWithTheEngineMessage) {
  try {
    scan(expression(MatchMode::Awk, "a("), {"abc"});
    FAIL() << "no error";
  } catch (const zen::Error& e) {
    EXPECT_EQ(std::string(e.what()), "正規表現に誤りがあります（end pattern with unmatched parenthesis）");
  }
  try {
    scan(expression(MatchMode::Perl, "a("), {"abc"});
    FAIL() << "no error";
  } catch (const EBRegExpError& e) {
    EXPECT_EQ(std::string(e.what()), "end pattern with unmatched parenthesis");
  }
  // AWK has no back references and no Perl escapes such as \d.
  EXPECT_THROW(scan(expression(MatchMode::Awk, "a)"), {"a)"}), zen::Error);
  EXPECT_EQ(scan(expression(MatchMode::Awk, "[[:digit:]]+\\t\\w"), {"ab12\tx"}), Log({"0:3+4 ab12\tx"}));
  EXPECT_EQ(scan(expression(MatchMode::Awk, "\\d"), {"1d"}), Log({"0:2+1 1d"}));
  EXPECT_THROW(findInLine("abc", "(", MatchMode::Awk), zen::Error);
}

TEST(Errors, CatastrophicPatternsRunIntoTheLimits) {
  const std::vector<std::string> lines = {std::string(1000, 'a') + "b"};
  // A line too costly is no error of the pattern: it has a type of its own.
  for (const MatchMode mode : {MatchMode::Awk, MatchMode::Perl}) {
    try {
      scan(expression(mode, "(a|aa)+c"), lines);
      FAIL() << "no error";
    } catch (const MatchLimitError& e) {
      EXPECT_EQ(std::string(e.what()), "正規表現の照合が複雑すぎるため中止しました（retry-limit-in-match over）");
    }
  }

  // Counted repeats cost time without backtracking; the clock stops them.
  zen::onig::Regex regex;
  const std::string pattern = "(a{1000}){1000}";
  ASSERT_EQ(regex.compile(pattern.data(), pattern.data() + pattern.size(), zen::onig::Style::Awk), "");
  zen::onig::Limits limits;
  limits.timeBase = std::chrono::milliseconds(100);
  const std::string as(100000, 'a');
  zen::onig::Found found = regex.search(as.data(), as.data() + as.size(), limits);
  EXPECT_EQ(found.outcome, zen::onig::Found::Error);
  EXPECT_TRUE(found.limit);
  EXPECT_EQ(found.message, "time limit over");
}

TEST(Errors, HugePatternsGiveAResultOrAMessage) {
  const std::string big(1 << 20, 'k');
  const std::vector<std::string> lines = {"xx" + big + "yy"};
  EXPECT_EQ(scan(plain(big), lines).size(), 1u);
  for (MatchMode mode : {MatchMode::Awk, MatchMode::Perl}) {
    RecordingSink sink;
    scanText(zen::extract::LineText(lines), expression(mode, big), sink);
    ASSERT_EQ(sink.log.size(), 1u);
    EXPECT_EQ(sink.log[0].substr(0, sink.log[0].find(' ')), "0:3+1048576");
  }
  const std::string deep = std::string(100000, '(') + "a" + std::string(100000, ')');
  try {
    scan(expression(MatchMode::Awk, deep), {"a"});
    FAIL() << "no error";
  } catch (const zen::Error& e) {
    EXPECT_EQ(std::string(e.what()), "正規表現に誤りがあります（parse depth limit over）");
  }
  EXPECT_THROW(scan(expression(MatchMode::Perl, deep), {"a"}), EBRegExpError);
  EXPECT_THROW(scan(expression(MatchMode::Awk, "a{100001}"), {"a"}), zen::Error);  // beyond the engine's count
}

TEST(Errors, InvalidShiftJisNeverReadsPastTheLine) {
  // Lone lead bytes at the end of lines, and in the middle.
  const std::vector<std::string> lines = {"ab\x82", "\x82", std::string("\x82\0c", 3)};
  for (MatchMode mode : {MatchMode::Awk, MatchMode::Perl}) {
    EXPECT_EQ(scan(expression(mode, "b.$"), lines), Log()) << (mode == MatchMode::Awk ? "AWK" : "Perl");
    EXPECT_EQ(scan(expression(mode, "[^x]"), {"ab\x82"}), Log({"0:1+1 " + utf8("ab\x82"), "0:2+1 " + utf8("ab\x82")}));
  }
  // \x82 takes the NUL as its second byte; c starts a character of its own.
  EXPECT_EQ(scan(plain("c", false, false), lines), Log({"2:3+1 " + utf8(std::string("\x82\0c", 3))}));
  EXPECT_EQ(scan(plain("\x82", false, false), lines),
            Log({"0:3+1 " + utf8("ab\x82"), "1:1+1 " + utf8("\x82"), "2:1+1 " + utf8(std::string("\x82\0c", 3))}));
}

TEST(Errors, TheWrapperReportsPositionsOnlyAfterAMatch) {
  TBRegExp re;
  try {
    re.MatchPos();
    FAIL() << "no error";
  } catch (const EBRegExpError& e) {
    EXPECT_EQ(std::string(e.what()), "no match pos");
  }
  EXPECT_FALSE(re.Match("m/x/", "abc"));
  try {
    re.MatchLength();
    FAIL() << "no error";
  } catch (const EBRegExpError& e) {
    EXPECT_EQ(std::string(e.what()), "no match length");
  }
  EXPECT_TRUE(re.Match("m/b+/", "abbc"));
  EXPECT_EQ(re.MatchPos(), 2u);
  EXPECT_EQ(re.MatchLength(), 2u);
  EXPECT_THROW(re.Match("m/(/", "abc"), EBRegExpError);
  EXPECT_THROW(re.MatchPos(), EBRegExpError);  // the failed call cleared the last match
}

// 200 MB without a line break, the keyword near its end.
class HugeLine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string line(200u << 20, 'x');
    at_ = line.size() - 1000;
    line.replace(at_, 6, sjis("ｶﾞｲﾄﾞ") + "!");
    lines_ = new zen::extract::LineText(zen::extract::LineText::fromJoined(line + "\r\n"));
  }
  static void TearDownTestSuite() { delete lines_; }

  static std::string firstHit(const ScanRequest& request) {
    RecordingSink sink(1);
    scanText(*lines_, request, sink);
    return sink.log.empty() ? std::string("none") : sink.log[0].substr(0, sink.log[0].find(' '));
  }
  static std::string at(std::size_t offset, std::size_t length) {
    return "0:" + std::to_string(at_ + offset + 1) + "+" + std::to_string(length);
  }

  static zen::extract::LineText* lines_;
  static std::size_t at_;
};
zen::extract::LineText* HugeLine::lines_ = nullptr;
std::size_t HugeLine::at_ = 0;

TEST_F(HugeLine, PlainSearchFindsTheHit) {
  EXPECT_EQ(firstHit(plain(sjis("ｶﾞｲﾄﾞ"))), at(0, 5));
  EXPECT_EQ(firstHit(plain(sjis("ガイド"), false, false)), at(0, 5));
}

TEST_F(HugeLine, ExpressionSearchFindsTheHit) {
  EXPECT_EQ(firstHit(expression(MatchMode::Awk, sjis("ｲﾄﾞ!"))), at(2, 4));
  EXPECT_EQ(firstHit(expression(MatchMode::Perl, sjis("ｲﾄﾞ!"))), at(2, 4));
}

TEST_F(HugeLine, BacktrackingPerCharacterRunsIntoTheStackLimit) {
  // A backtracking point per character would need gigabytes.
  EXPECT_THROW(firstHit(expression(MatchMode::Perl, "x(x|y)*!")), MatchLimitError);
  EXPECT_THROW(firstHit(expression(MatchMode::Awk, "x(x|y)*!")), MatchLimitError);
}
