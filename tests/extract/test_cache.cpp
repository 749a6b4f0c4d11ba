// Cache file names, and writing and reading cache files.
#include "extract/cache.h"
#include "extract/textreader.h"
#include "platform/errors.h"
#include "support/testutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zen::test {
namespace {

namespace fs = std::filesystem;
using namespace zen::extract;
using Lines = std::vector<std::string>;
using ::testing::HasSubstr;

TEST(CacheFileName, Names) {
  struct Case {
    const char* folder;
    const char* file;
    const char* name;
  } cases[] = {
      {"/docs/", "a.doc", "_docs_a.doc.txt"},
      {"/docs/", "a.pdf", "_docs_a.pdf.txt"},  // no longer the same file as a.doc
      {"/docs/", "README", "_docs_README.txt"},
      {"/my.docs/", "README", "_my.docs_README.txt"},  // a dot in the folder is no extension
      {"C:\\docs\\", "a.doc", "C__docs_a.doc.txt"},
      {"/a_b/", "x.txt", "_a_b_x.txt.txt"},  // flattening may still meet: a_b and a/b
      {"/a/b/", "x.txt", "_a_b_x.txt.txt"},
      {"/what?/", "q.txt", "_what__q.txt.txt"},
      {"/文書/表ソ/", "報告.doc", "_文書_表ソ_報告.doc.txt"},  // multi-byte names unchanged
      {"/docs/", "a:b?.txt", "_docs_a:b?.txt.txt"},            // the file name itself is kept
  };
  for (const Case& c : cases) EXPECT_EQ(CacheFileName(c.folder, c.file), c.name) << c.folder << c.file;
}

TEST(CacheFileName, DeepFoldersGiveNamesTheFileSystemTakes) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "/フォルダ" + std::to_string(i);
  const std::string a = CacheFileName("/x" + deep + "/", "report.doc");
  const std::string b = CacheFileName("/y" + deep + "/", "report.doc");
  EXPECT_LE(a.size(), 255u);
  EXPECT_NE(a, b);
  EXPECT_THAT(a, ::testing::EndsWith("_report.doc.txt"));
  EXPECT_EQ(a, CacheFileName("/x" + deep + "/", "report.doc"));  // stable

  TempDir dir;
  writeCacheFile(dir / a, LineText{"text"});
  EXPECT_EQ(readFile(dir / a), "text\r\n");
}

TEST(CacheFolder, BesideTheProgram) {
  ScratchProgram program;
  EXPECT_EQ(cacheDir(), program.dir() / "Tempfol");
  EXPECT_EQ(cacheFilePath("/docs/", "a.doc"), program.dir() / "Tempfol" / "_docs_a.doc.txt");
  createCacheDir();
  EXPECT_TRUE(fs::is_directory(cacheDir()));
  createCacheDir();  // already there: fine
}

TEST(CacheFolder, CreationFailureNamesTheFolder) {
  ScratchProgram program;
  writeFile(program.dir() / "Tempfol", "a file in the way");
  try {
    createCacheDir();
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr((program.dir() / "Tempfol").string()));
  }
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CacheFile, WritesCrLfLinesAndReadsThemBack) {
  TempDir dir;
  const fs::path file = dir / "_docs_a.doc.txt";
  const Lines lines = {sjis("日本語"), "", "abc"};
  writeCacheFile(file, LineText(lines));
  EXPECT_EQ(readFile(file), sjis("日本語") + "\r\n\r\nabc\r\n");  // no byte-order mark
  EXPECT_EQ(readCacheFile(file), lines);

  // Replaced whole; an empty list leaves an empty file.
  writeCacheFile(file, LineText{});
  EXPECT_EQ(readFile(file), "");
  EXPECT_EQ(readCacheFile(file), Lines{});

  // Lines larger than the write buffer, next to small ones.
  const Lines big = {std::string(3 << 20, 'x'), "y", std::string(1 << 20, 'z')};
  writeCacheFile(file, LineText(big));
  EXPECT_EQ(readCacheFile(file), big);
  EXPECT_EQ(entries(dir.path()), Lines{"_docs_a.doc.txt"});  // no temporary file left
}

TEST(CacheFile, ReadsFilesOthersWrote) {
  TempDir dir;
  writeFile(dir / "lib.txt", "one\ntwo\rthree");
  EXPECT_EQ(readCacheFile(dir / "lib.txt"), (Lines{"one", "two", "three"}));
  EXPECT_THROW(readCacheFile(dir / "missing.txt"), Error);
}

TEST(CacheFile, IsRewrittenInPlaceToTheNewLength) {
  TempDir dir;
  const fs::path file = dir / "a.txt";
  writeCacheFile(file, LineText{"first text", "of two lines"});
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  // Shorter, longer, the same length, empty, and past the write buffer: no
  // byte of an older text survives past the new end.
  const struct {
    Lines lines;
    std::string bytes;
  } steps[] = {
      {{"short"}, "short\r\n"},
      {{"a longer text than before", sjis("日本語")}, "a longer text than before\r\n" + sjis("日本語") + "\r\n"},
      {{"the same length as before", sjis("漢字列")}, "the same length as before\r\n" + sjis("漢字列") + "\r\n"},
      {{}, ""},
      {{std::string(5 << 20, 'x'), "y"}, std::string(5 << 20, 'x') + "\r\ny\r\n"},
      {{"end"}, "end\r\n"},
  };
  for (const auto& step : steps) {
    writeCacheFile(file, LineText(step.lines));
    EXPECT_EQ(readFile(file), step.bytes);
    EXPECT_EQ(readCacheFile(file), step.lines);
  }
  writeCacheText(file, "joined\r\n");
  EXPECT_EQ(readCacheText(file), "joined\r\n");
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file: not replaced by a rename
  EXPECT_EQ(entries(dir.path()), Lines{"a.txt"});
}

TEST(CacheFile, NeverWritesThroughALinkToAnotherFile) {
  TempDir dir;
  writeFile(dir / "target", "someone else's file\n");
  fs::create_symlink(dir / "target", dir / "link.txt");
  fs::create_symlink(dir / "nowhere", dir / "dangling.txt");
  for (const char* name : {"link.txt", "dangling.txt"}) {
    std::string error;
    try {
      writeCacheFile(dir / name, LineText{"cache text"});
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_THAT(error, HasSubstr((dir / name).string() + " に書き込めません")) << name;
  }
  EXPECT_EQ(readFile(dir / "target"), "someone else's file\n");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  // Readers do not follow a link either.
  EXPECT_THROW(readCacheText(dir / "link.txt"), Error);

  // A hard link (a tool that merges equal files): the cache name gets a file
  // of its own, the other name keeps its text.
  fs::create_hard_link(dir / "target", dir / "hard.txt");
  writeCacheFile(dir / "hard.txt", LineText{"cache text"});
  EXPECT_EQ(readFile(dir / "hard.txt"), "cache text\r\n");
  EXPECT_EQ(readFile(dir / "target"), "someone else's file\n");
  EXPECT_EQ(fs::hard_link_count(dir / "target"), 1u);
}

// Whether a flock request on `file` is waiting, as /proc/locks shows it
// ("->" before a blocked request; the file as major:minor:inode).
bool lockRequestWaits(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find("FLOCK") != std::string::npos &&
        line.find(inode) != std::string::npos)
      return true;
  return false;
}

// Runs `work` on another thread while the caller holds a lock, and returns
// once that thread waits for the lock (true) or has finished without waiting
// (false).
bool waitsForTheLock(const fs::path& file, std::atomic<bool>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && !lockRequestWaits(file)) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return !done;
}

TEST(CacheFile, AReaderHoldingTheLockMakesTheWriterWait) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see a waiting lock in";
  TempDir dir;
  const fs::path file = dir / "a.txt";
  writeCacheFile(file, LineText(Lines(100, "old text")));
  std::string copied;
  {
    const CacheFileLock reading(file);
    ASSERT_GE(reading.fd(), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
      writeCacheFile(file, LineText{"new"});
      done = true;
    });
    const bool waited = waitsForTheLock(file, done);
    copied = readFile(file);  // what a copy made under the lock gets
    EXPECT_TRUE(waited) << "the writer did not wait for the reader's lock";
    ::flock(reading.fd(), LOCK_UN);
    writer.join();
  }
  EXPECT_EQ(copied, joinLines(Lines(100, "old text")));
  EXPECT_EQ(readFile(file), "new\r\n");
}

TEST(CacheFile, AWriterHoldingTheLockMakesTheReaderWait) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see a waiting lock in";
  TempDir dir;
  const fs::path file = dir / "a.txt";
  writeCacheFile(file, LineText(Lines(100, "old text")));
  // A writer halfway: the new text's start over the old one.
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ASSERT_EQ(::pwrite(fd, "new", 3, 0), 3);
  std::atomic<bool> done{false};
  std::string read;
  std::thread reader([&] {
    read = readCacheText(file);
    done = true;
  });
  EXPECT_TRUE(waitsForTheLock(file, done)) << "the reader did not wait for the writer's lock";
  ASSERT_EQ(::pwrite(fd, " text\r\n", 7, 3), 7);
  ASSERT_EQ(::ftruncate(fd, 10), 0);
  ::flock(fd, LOCK_UN);
  reader.join();
  ::close(fd);
  EXPECT_EQ(read, "new text\r\n");
}

TEST(CacheFile, AFailedWriteLeavesNoMixtureAndNamesTheFile) {
  TempDir dir;
  const fs::path file = dir / "a.txt";
  // An old text past the limit below, so that a new one stopped at the limit
  // would leave the old text's tail after it.
  writeCacheFile(file, LineText(Lines(500, "an old line of text")));

  // A disk that fills up halfway: the file size limit stands in for it.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  try {
    writeCacheFile(file, LineText(Lines(600, "a new line")));
  } catch (const Error& e) {
    error = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_THAT(error, HasSubstr(file.string() + " に書き込めません"));
  // No text at all rather than a text that looks whole.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(entries(dir.path()), Lines{});

  // A name that cannot be written (a folder sits there).
  fs::create_directory(dir / "b.txt");
  EXPECT_THROW(writeCacheFile(dir / "b.txt", LineText{"x"}), Error);
  EXPECT_EQ(entries(dir.path()), Lines{"b.txt"});
  EXPECT_TRUE(fs::is_directory(dir / "b.txt"));
  // A cache folder that is gone.
  EXPECT_THROW(writeCacheFile(dir / "gone" / "c.txt", LineText{"x"}), Error);
}

}  // namespace
}  // namespace zen::test
