// Reading text documents: Shift_JIS as it is, EUC-JP and UTF-8 converted, one
// huge line, and a file of nothing but line breaks (refused by the line limit).
// Peak memory is the process's high-water mark, so run one benchmark at a time
// (--benchmark_filter) to read it for that case.
#include "extract/nkf.h"
#include "extract/textreader.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "support/testutil.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace zen;

const test::TempDir& scratch() {
  static test::TempDir dir;
  return dir;
}

void ensureComponent() {
  static bool loaded = extract::nkf::load(platform::programDir().parent_path() / "nkf32.so");
  if (!loaded) throw std::runtime_error("nkf32.so not found beside bench/");
}

// A file of `mb` megabytes made of `line` repeated, written once per name.
fs::path makeFile(const std::string& name, const std::string& line, size_t mb) {
  fs::path file = scratch() / name;
  if (fs::exists(file)) return file;
  std::ofstream out(file, std::ios::binary);
  const size_t total = mb << 20;
  std::string block;
  while (block.size() < (1 << 20)) block += line;
  for (size_t written = 0; written < total; written += block.size()) out << block;
  return file;
}

void reportMemory(benchmark::State& state, size_t bytes) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

const std::string kLine = "日本語のテキストを検索する。ASCII text and 漢字 123\n";

void readLines(benchmark::State& state, const std::string& name, const std::string& line) {
  ensureComponent();
  const size_t mb = static_cast<size_t>(state.range(0));
  fs::path file = makeFile(name + std::to_string(mb), line, mb);
  for (auto _ : state) benchmark::DoNotOptimize(extract::readTextDocument(file, ".txt"));
  reportMemory(state, fs::file_size(file));
}

void BM_ReadShiftJis(benchmark::State& state) { readLines(state, "sjis", platform::utf8ToCp932(kLine)); }
void BM_ReadEucJp(benchmark::State& state) { readLines(state, "euc", platform::convert(kLine, "UTF-8", "EUC-JP")); }
void BM_ReadUtf8(benchmark::State& state) { readLines(state, "utf8", kLine); }
void BM_ReadHtm(benchmark::State& state) {
  ensureComponent();
  const size_t mb = static_cast<size_t>(state.range(0));
  fs::path file = makeFile("page" + std::to_string(mb) + ".htm",
                           platform::utf8ToCp932("<p class=x>段落の<b>本文</b>です。</p>\n"), mb);
  for (auto _ : state) benchmark::DoNotOptimize(extract::readTextDocument(file, ".htm"));
  reportMemory(state, fs::file_size(file));
}

// One line without any break: ASCII, so it goes through the converter with
// its output buffer of six times the text.
void BM_SingleLine(benchmark::State& state) {
  ensureComponent();
  const size_t mb = static_cast<size_t>(state.range(0));
  fs::path file = makeFile("oneline" + std::to_string(mb), "abcdefghijklmnop", mb);
  for (auto _ : state) benchmark::DoNotOptimize(extract::readTextDocument(file, ".txt"));
  reportMemory(state, fs::file_size(file));
}

// Nothing but LF: far past the line limit, so the reader refuses it.
void BM_NewlinesOnly(benchmark::State& state) {
  ensureComponent();
  const size_t mb = static_cast<size_t>(state.range(0));
  fs::path file = makeFile("newlines" + std::to_string(mb), std::string(4096, '\n'), mb);
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(extract::readTextDocument(file, ".txt"));
      state.SkipWithError("the line limit did not stop it");
    } catch (const Error&) {
    }
  }
  reportMemory(state, fs::file_size(file));
}

BENCHMARK(BM_ReadShiftJis)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEucJp)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadUtf8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHtm)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleLine)->Arg(200)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewlinesOnly)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
