// Scan throughput of the three match modes over a generated 100 MB Shift_JIS
// corpus (Japanese prose with ASCII, digits and some half-width katakana),
// next to memmem on the same bytes as the ceiling. Keywords with few hits
// (one line in a few thousand) and with many (a word of the vocabulary).
//
//   bench_match --benchmark_counters_tabular=true
//
// bytes_per_second is the corpus size over the time of one full scan.
#include "extract/linetext.h"
#include "search/matcher.h"
#include "support/testutil.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace zen::search;
using zen::test::sjis;

namespace {

struct Corpus {
  std::vector<std::string> lines;  // for memmem line by line
  zen::extract::LineText text;     // the same lines as a search sees them
  std::size_t bytes = 0;
};

const Corpus& corpus() {
  static const Corpus c = [] {
    const char* words[] = {
        "の",   "は",   "を",     "に",   "が",     "と",   "で",      "です",     "ます",     "した",     "する",
        "こと", "ため", "検索",   "文書", "日本語", "会議", "報告",    "資料",     "年度",     "予算",     "開発",
        "計画", "担当", "確認",   "結果", "必要",   "対応", "データ",  "システム", "ファイル", "サーバー", "テスト",
        "ｼｽﾃﾑ", "ﾃﾞｰﾀ", "ｻｰﾊﾞｰ",  "、",   "。",     "「",   "」",      "（",       "）",       "・",       " ",
        "data", "file", "report", "2004", "03",     "09",   "Version", "ID",       "No.",      "100",      "%",
    };
    std::vector<std::string> vocabulary;
    for (const char* w : words) vocabulary.push_back(sjis(w));
    const std::string rare[] = {sjis("全文検索エンジン"), sjis("全文検索ﾂｰﾙ"), "Zenbrix", sjis("ｴﾝｼﾞﾝ")};

    Corpus c;
    std::mt19937 random(931);
    std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
    std::uniform_int_distribution<int> length(20, 160);
    std::uniform_int_distribution<int> chance(0, 999);
    const std::size_t target = 100u << 20;
    while (c.bytes < target) {
      std::string line;
      const std::size_t want = static_cast<std::size_t>(length(random));
      bool withRare = chance(random) == 0;
      while (line.size() < want) {
        line += vocabulary[pick(random)];
        if (withRare && line.size() >= want / 2) {  // between two words
          line += rare[static_cast<std::size_t>(chance(random)) % 4];
          withRare = false;
        }
      }
      c.bytes += line.size();
      c.text.push_back(line);
      c.lines.push_back(std::move(line));
    }
    return c;
  }();
  return c;
}

class CountingSink : public HitSink {
 public:
  bool onHit(const Hit&) override {
    ++hits;
    return true;
  }
  void onListing(const std::string&) override {}
  std::size_t hits = 0;
};

void report(benchmark::State& state, std::size_t hits) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().bytes));
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_MemmemJoined(benchmark::State& state) {
  const Corpus& c = corpus();
  const std::string key = sjis("全文検索エンジン");
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    const char* p = c.text.joined().data();
    const char* end = p + c.text.joined().size();
    while (const void* h = memmem(p, static_cast<std::size_t>(end - p), key.data(), key.size())) {
      ++hits;
      p = static_cast<const char*>(h) + key.size();
    }
    benchmark::DoNotOptimize(hits);
  }
  report(state, hits);
}

void BM_MemmemLines(benchmark::State& state) {
  const Corpus& c = corpus();
  const std::string key = sjis("全文検索エンジン");
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const auto& line : c.lines)
      if (memmem(line.data(), line.size(), key.data(), key.size())) ++hits;
    benchmark::DoNotOptimize(hits);
  }
  report(state, hits);
}

void scan(benchmark::State& state, ScanRequest request) {
  const Corpus& c = corpus();
  std::size_t hits = 0;
  for (auto _ : state) {
    CountingSink sink;
    scanText(c.text, request, sink);
    hits = sink.hits;
  }
  report(state, hits);
}

ScanRequest request(MatchMode mode, const std::string& keyword, bool casesense = true, bool zenhansense = true) {
  ScanRequest r;
  r.mode = mode;
  r.keyword = keyword;
  r.casesense = casesense;
  r.zenhansense = zenhansense;
  return r;
}

void BM_PlainUnfolded(benchmark::State& state) { scan(state, request(MatchMode::Plain, sjis("全文検索エンジン"))); }
void BM_PlainUnfoldedAscii(benchmark::State& state) { scan(state, request(MatchMode::Plain, "Zenbrix")); }
// Case folding an ASCII keyword: every line is lower-cased.
void BM_PlainCaseFolded(benchmark::State& state) { scan(state, request(MatchMode::Plain, "ZENBRIX", false)); }
// Many hits: a word of the vocabulary, in one line of three or so.
void BM_PlainUnfoldedManyHits(benchmark::State& state) { scan(state, request(MatchMode::Plain, sjis("検索"))); }
void BM_PlainCaseFoldedManyHits(benchmark::State& state) { scan(state, request(MatchMode::Plain, "DATA", false)); }
// Width folding a katakana keyword: every line is width folded.
void BM_PlainWidthFolded(benchmark::State& state) {
  scan(state, request(MatchMode::Plain, sjis("ｴﾝｼﾞﾝ"), true, false));
}
void BM_PlainBothFolded(benchmark::State& state) {
  scan(state, request(MatchMode::Plain, sjis("ｴﾝｼﾞﾝ"), false, false));
}
// A keyword of common characters with single-byte forms: most lines hold
// one of them and are folded.
void BM_PlainWidthFoldedCommon(benchmark::State& state) {
  scan(state, request(MatchMode::Plain, sjis("ﾃｽﾄ"), true, false));
}
// Both options off, but nothing in the keyword is a folding result: the
// lines need no folding.
void BM_PlainFoldedKanji(benchmark::State& state) {
  scan(state, request(MatchMode::Plain, sjis("全文検索"), false, false));
}
void BM_AwkLiteral(benchmark::State& state) { scan(state, request(MatchMode::Awk, sjis("全文検索エンジン"))); }
void BM_AwkAlternation(benchmark::State& state) {
  scan(state, request(MatchMode::Awk, sjis("全文検索(エンジン|ﾂｰﾙ)")));
}
void BM_PerlLiteral(benchmark::State& state) { scan(state, request(MatchMode::Perl, sjis("全文検索エンジン"))); }
void BM_PerlAlternation(benchmark::State& state) {
  scan(state, request(MatchMode::Perl, sjis("全文検索(エンジン|ﾂｰﾙ)")));
}

}  // namespace

BENCHMARK(BM_MemmemJoined)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemmemLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUnfolded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUnfoldedAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCaseFolded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUnfoldedManyHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCaseFoldedManyHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWidthFolded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBothFolded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWidthFoldedCommon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFoldedKanji)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwkLiteral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AwkAlternation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerlLiteral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerlAlternation)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
