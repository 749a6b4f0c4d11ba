// The preview editor on a large cache file: load + wrap + first find, a
// re-wrap at a new width, and painting one screen in the middle of the text.
// Sizes of 1 MB and 10 MB show that the work grows linearly with the text.
#include "results/sonedit.h"
#include "support/testutil.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QScrollBar>

namespace {

using zen::results::SonText;
using zen::results::TSonEdit;

// A cache file of about `bytes` bytes: Japanese prose with ASCII, tabs,
// full-width spaces, short and very long lines; the keyword only near the end,
// so the first find examines almost every row.
std::filesystem::path cacheFile(size_t bytes) {
  static zen::test::TempDir dir;
  const auto file = dir / ("cache" + std::to_string(bytes) + ".txt");
  if (std::filesystem::exists(file)) return file;
  const std::string pieces[] = {
      zen::test::sjis("会議の議事録：第１回の決定事項について、担当は髙橋と山田。"),
      zen::test::sjis("　全角空白で始まる段落\tタブ区切り\t12345"),
      "ASCII text line with some words and numbers 0123456789 ",
      zen::test::sjis("ｶﾀｶﾅﾊﾝｶｸ混じりの行ｱｲｳｴｵ"),
  };
  std::string text;
  text.reserve(bytes + 1024);
  unsigned seed = 1;
  while (text.size() < bytes - 200) {
    seed = seed * 1103515245 + 12345;
    const unsigned kind = (seed >> 16) % 16;
    const int repeat = kind == 0 ? 40 : static_cast<int>(kind % 5);  // some lines of ~2 KB
    for (int i = 0; i < repeat; ++i) text += pieces[(seed >> 8) % 4];
    text += "\r\n";
  }
  text += zen::test::sjis("最後に検索語キーワードが出てくる行\r\n");
  zen::test::writeFile(file, text);
  return file;
}

// A plain matcher as the main window has one: first occurrence that starts on
// a character boundary.
bool plainFind(const std::string& s, const std::string& f, int& pos, int&) {
  size_t boundary = 0;
  for (size_t at = s.find(f); at != std::string::npos; at = s.find(f, at + 1)) {
    while (boundary < at) boundary += static_cast<size_t>(SonText::CharLen(s, boundary));
    if (boundary == at) {
      pos = static_cast<int>(at) + 1;
      return true;
    }
  }
  return false;
}

void BM_LoadWrap(benchmark::State& state) {
  const auto file = cacheFile(static_cast<size_t>(state.range(0)));
  TSonEdit edit;
  for (auto _ : state) edit.LoadFromFile(file);
  state.counters["rows"] = edit.RowCount();
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadWrap)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_LoadWrapFirstFind(benchmark::State& state) {
  const auto file = cacheFile(static_cast<size_t>(state.range(0)));
  const std::string keyword = zen::test::sjis("キーワード");
  TSonEdit edit;
  edit.resize(800, 300);
  edit.OnFind = plainFind;
  for (auto _ : state) {
    edit.LoadFromFile(file);
    edit.SetFindString(keyword);
    if (!edit.FindFirst()) state.SkipWithError("keyword not found");
  }
  state.counters["rows"] = edit.RowCount();
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadWrapFirstFind)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_Rewrap(benchmark::State& state) {
  TSonEdit edit;
  edit.LoadFromFile(cacheFile(10 << 20));
  int column = 72;
  for (auto _ : state) {
    column = column == 72 ? 80 : 72;
    edit.SetColumn(column);
  }
  state.counters["rows"] = edit.RowCount();
}
BENCHMARK(BM_Rewrap)->Unit(benchmark::kMillisecond);

void BM_PaintScreen(benchmark::State& state) {
  TSonEdit edit;
  edit.resize(900, 600);
  edit.show();
  edit.LoadFromFile(cacheFile(10 << 20));
  edit.SetCaret(0, edit.RowCount() / 2);
  for (auto _ : state) benchmark::DoNotOptimize(edit.viewport()->grab());
  state.counters["top"] = edit.TopRow();
}
BENCHMARK(BM_PaintScreen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
