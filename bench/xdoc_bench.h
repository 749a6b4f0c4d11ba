// In-process extraction throughput of the document text control: one
// benchmark per file of a folder, reading the whole text each time.
#pragma once

#include "fixtures/msoffice/xdocrun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace zen::bench {

inline void extractFile(benchmark::State& state, const std::filesystem::path& file) {
  const test::xdoc::Control& control = test::xdoc::control();
  const std::uint64_t size = std::filesystem::file_size(file);
  std::size_t chars = 0;
  for (auto _ : state) {
    std::uint16_t* text = nullptr;
    std::size_t length = 0;
    char error[1024] = "xdoc2txt.so not loaded";
    if (!control.extract || control.extract(file.c_str(), &text, &length, error, sizeof error) != 0) {
      state.SkipWithError(error);
      return;
    }
    chars = length;
    control.release(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["chars"] = static_cast<double>(chars);
}

// Registers "Extract/<name>" for each file in `dir` with one of `extensions`
// (".pdf"), in name order.
inline void registerExtractions(const std::filesystem::path& dir, std::initializer_list<const char*> extensions) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string ext = e.path().extension().string();
    if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files)
    benchmark::RegisterBenchmark(("Extract/" + f.filename().string()).c_str(), extractFile, f)
        ->Unit(benchmark::kMillisecond);
}

inline int runBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace zen::bench
