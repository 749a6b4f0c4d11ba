// The routes as a whole: a search sharing the cache folder with another, and
// the copy of a document another program holds.
#include "extract/extractor.h"

#include "extract/cache.h"
#include "extract/rtfconv_binding.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace zen::extract {
namespace {

namespace fs = std::filesystem;
using test::ScratchProgram;
using test::sjis;
using test::TempDir;

fs::path officeFixture(const char* name) {
  return fs::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/fixtures/office" / name;
}

bool holdsTheText(const std::optional<LineText>& lines) {
  if (!lines) return false;
  for (std::string_view line : *lines)
    if (line.find(sjis("全文検索ツール")) != std::string::npos) return true;
  return false;
}

struct SharedCache {
  ScratchProgram program;
  TempDir docs;
  SharedCache() {
    createCacheDir();
    const char* bin = std::getenv("ZEN_BIN_DIR");
    fs::create_symlink(fs::path(bin) / "rtfconv.so", program.dir() / "rtfconv.so");
    for (const char* n : {"report.pdf", "report.rtf"}) fs::copy_file(officeFixture(n), docs / n);
  }
  std::string folder() const { return docs.path().string() + "/"; }
};

// The PDF component lets the window breathe once its text is written. Another
// search starting on the same document right then (its component creating
// the cache file anew) must not take this search's rows.
TEST(SharedCacheFolder, AnotherSearchStartingOnTheSameCacheFileTakesNoRows) {
  SharedCache s;
  const fs::path cacheFile = cacheFilePath(s.folder(), "report.pdf");
  int pumps = 0;
  ExtractContext context;
  context.pump = [&] {
    if (pumps++ != 0) return;
    std::error_code ec;
    fs::remove(cacheFile, ec);
    test::writeFile(cacheFile, "");
  };
  const auto lines = extractDocument(Route::PdfLibrary, s.docs / "report.pdf", "report.pdf", cacheFile, context);
  EXPECT_TRUE(holdsTheText(lines));
  EXPECT_GT(pumps, 0);
  EXPECT_EQ(readCacheFile(cacheFile), *lines);
}

// Two searches at once over the same documents and the same cache folder, at
// -j 1 (every route whole at the document's moment): every run gets every row.
TEST(SharedCacheFolder, TwoSearchesAtOnceBothGetEveryDocumentsText) {
  SharedCache s;
  rtfconv::Binding rtf;
  ASSERT_TRUE(rtfconv::isLoaded());
  auto search = [&s] {
    int complete = 0;
    for (int round = 0; round < 15; ++round)
      for (const auto& [route, name] :
           {std::pair{Route::PdfLibrary, "report.pdf"}, std::pair{Route::RtfLibrary, "report.rtf"}})
        complete += holdsTheText(extractDocument(route, s.docs / name, name, cacheFilePath(s.folder(), name), {}));
    return complete;
  };
  auto other = std::async(std::launch::async, search);
  EXPECT_EQ(search(), 30);
  EXPECT_EQ(other.get(), 30);
  // Nothing but the two cache files is left behind.
  int files = 0;
  for (const auto& e : fs::directory_iterator(cacheDir()))
    files += e.path().filename().string().starts_with(".zenbrix") ? 100 : 1;
  EXPECT_EQ(files, 2);
}

TEST(CopyIntoCache, ReplacesAPlantedSymbolicLinkInsteadOfWritingThroughIt) {
  ScratchProgram program;
  createCacheDir();
  TempDir dir;
  test::writeFile(dir / "victim.txt", "keep me");
  test::writeFile(dir / "report.doc", "the document's bytes");
  fs::create_symlink(dir / "victim.txt", cacheDir() / "report.doc");

  const fs::path copy = copyIntoCache(dir / "report.doc", "report.doc");
  EXPECT_EQ(copy, cacheDir() / "report.doc");
  EXPECT_FALSE(fs::is_symlink(copy));
  EXPECT_EQ(test::readFile(copy), "the document's bytes");
  EXPECT_EQ(test::readFile(dir / "victim.txt"), "keep me");
}

TEST(CopyIntoCache, RefusesAFifoWithoutWaitingForAWriter) {
  ScratchProgram program;
  createCacheDir();
  TempDir dir;
  const fs::path fifo = dir / "report.doc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto copying = std::async(std::launch::async, [&] {
    try {
      copyIntoCache(fifo, "report.doc");
      return std::string("copied");
    } catch (const Error& e) {
      return std::string(e.what());
    }
  });
  if (copying.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets a blocked open go on
    if (writer >= 0) ::close(writer);
    FAIL() << "the copy waited for a writer";
  }
  const std::string outcome = copying.get();
  EXPECT_NE(outcome.find(fifo.string()), std::string::npos) << outcome;
  EXPECT_FALSE(fs::exists(cacheDir() / "report.doc"));
}

}  // namespace
}  // namespace zen::extract
