// Extraction ahead of the walk: the prefetching pipeline against the plain one
// over a mixed corpus (rows, their order, the cache files, the failures), the
// settings read at each file's moment, stopping, files changed after they were
// listed, and the prefetcher itself under many workers with work that throws.
#include "search/pipeline.h"
#include "search/prefetch.h"

#include "extract/cache.h"
#include "extract/documentcontrol.h"
#include "extract/nkf.h"
#include "extract/rtfconv_binding.h"
#include "platform/filetime.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

using namespace zen::search;
using zen::extract::PreparedDocument;
using zen::results::ResultRow;
using zen::test::readFile;
using zen::test::runProgram;
using zen::test::ScratchProgram;
using zen::test::sjis;
using zen::test::TempDir;
using zen::test::writeFile;
namespace fs = std::filesystem;

namespace {

void installComponent(const ScratchProgram& program, const char* file) {
  const char* bin = std::getenv("ZEN_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  fs::create_symlink(fs::path(bin) / file, program.dir() / file);
}

fs::path fixture(const char* name) { return fs::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/fixtures/office" / name; }

// A scratch program folder with the code-conversion component, which the text
// reader needs for text it does not find to be Shift_JIS (plain ASCII too).
struct TextProgram {
  TextProgram() {
    installComponent(program, "nkf32.so");
    nkf = std::make_unique<zen::extract::nkf::Binding>();
    zen::extract::createCacheDir();
  }
  ScratchProgram program;
  std::unique_ptr<zen::extract::nkf::Binding> nkf;
};

// Every file of a folder with its bytes.
std::map<std::string, std::string> folderContents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = readFile(e.path());
  return out;
}

// What a run shows: the rows in order (with the file each belongs to), the
// failures, and the number of examined files.
struct RunResult {
  std::vector<std::string> rows;
  std::vector<std::string> failures;
  int examined = 0;
};

// The search as the window runs it: the walk calls the handler for every
// accepted file; the handler counts it, copies the stop request into the
// walk's cancel flag (discarding the prefetch on a stop) and hands the file to
// the pipeline.
struct Search {
  FileSettings settings;
  std::vector<std::string> folders;
  std::vector<std::string> masks;
  bool recurse = true;
  bool stop = false;
  // Runs after the pipeline handled a file (the examined count is 1-based).
  std::function<void(int examined)> afterFile;
  std::function<void(const ResultRow&)> onRow;
  const zen::extract::DocumentControl* control = nullptr;
  // Runs after the lister started and before the walk lists anything.
  std::function<void(SearchPipeline&)> beforeWalk;
  Prefetcher::ListerHooks listerHooks;
  // Runs at every entry of the walk.
  std::function<void()> onWalkPump;
  // The folders do not change during the run, so every file comes from the workers.
  bool unchanging = true;

  RunResult run(std::optional<PrefetchLimits> prefetch) {
    RunResult result;
    SearchPipeline::Hooks hooks;
    hooks.settings = [this] { return settings; };
    hooks.pump = [] {};
    hooks.control = control;
    hooks.addRow = [&](ResultRow row, const std::string& fullPath, bool hit) {
      if (onRow) onRow(row);
      result.rows.push_back(fullPath + "|" + row.excerpt.str() + "|" + row.fileName + "|" + row.size + "|" + row.date +
                            "|" + row.hitNumber + "|" + row.lineNumber + "|" + row.folder + "|" +
                            (hit ? "hit" : "listed"));
    };
    SearchPipeline pipeline(std::move(hooks), prefetch);
    pipeline.startRun();
    stop = false;
    TFindFile walk;
    walk.IsFindSub = recurse;
    walk.FollowLinks = true;
    walk.FileMask = masks;
    walk.OnPump = [this] {
      if (onWalkPump) onWalkPump();
    };
    walk.OnFind = [&](const std::string& name, const std::string& folder, const zen::platform::DirEntry& entry,
                      bool& cancel) {
      ++result.examined;
      cancel = stop;
      if (stop) pipeline.cancelPrefetch();
      pipeline.handleFile(name, folder, entry);
      if (afterFile) afterFile(result.examined);
    };
    pipeline.setListerHooks(listerHooks);
    pipeline.walkAhead(walk, folders);
    if (beforeWalk) beforeWalk(pipeline);
    for (const std::string& folder : folders) {
      walk.FolderName = folder;
      walk.Execute();
    }
    pipeline.cancelPrefetch();
    for (const ReadFailure& f : pipeline.failures()) result.failures.push_back(f.path + " : " + f.reason);
    if (prefetch && unchanging) {
      // Without a stop every file came from the workers: the lister saw the same files.
      const Prefetcher::Stats stats = pipeline.prefetchStats();
      if (!stop) {
        EXPECT_EQ(stats.missed, 0u);
        EXPECT_EQ(stats.taken, static_cast<size_t>(result.examined));
      }
      EXPECT_LE(stats.peakFiles, prefetch->maxFiles);
    }
    return result;
  }
};

// Runs `body` on a thread of its own. A body that has not ended within
// `seconds` hangs: the test program fails at once instead of blocking the suite.
template <class F>
auto withinSeconds(int seconds, F body) {
  std::packaged_task<decltype(body())()> task(std::move(body));
  auto done = task.get_future();
  std::thread thread(std::move(task));
  if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "the search did not end within " << seconds << " s";
    std::fprintf(stderr, "the search hangs: giving up\n");
    std::fflush(nullptr);
    std::_Exit(1);
  }
  thread.join();
  return done.get();
}

// The names of a folder in the order the walk meets them.
std::vector<std::string> walkOrder(const fs::path& dir) {
  std::vector<std::string> names;
  TFindFile walk;
  walk.FolderName = dir.string();
  walk.OnPump = [] {};
  walk.OnFind = [&](const std::string& name, const std::string&, const zen::platform::DirEntry&, bool&) {
    names.push_back(name);
  };
  walk.Execute();
  return names;
}

// Points the temporary folder elsewhere for one test, so the prefetch's
// scratch folder can be looked at.
class ScratchTmp {
 public:
  ScratchTmp() {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  ~ScratchTmp() {
    if (old_)
      ::setenv("TMPDIR", old_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(Prefetch, SameRowsOrderCacheFilesAndFailuresAsOneFileAtATime) {
  for (const bool withControl : {false, true}) {
    SCOPED_TRACE(withControl ? "with the document text control" : "without the control");
    ScratchProgram program;
    TempDir docs, cacheA, cacheB;
    for (const char* c : {"pdftool.so", "rtfconv.so", "nkf32.so", "xdoc2txt.so"}) installComponent(program, c);
    zen::extract::rtfconv::Binding rtf;
    zen::extract::nkf::Binding nkf;
    std::unique_ptr<zen::extract::DocumentControl> control;
    if (withControl) {
      program.registerProgId("XDOC2TXT.xdoc2txtCtrl.1");
      control = std::make_unique<zen::extract::DocumentControl>();
    }

    const fs::path& d = docs.path();
    writeFile(d / "a.txt", sjis("前の行\r\n全文検索と全文検索\r\n何もない\r\n最後に全文検索\r\n"));
    writeFile(d / "u.txt",
              "\xEF\xBB\xBF"
              "UTF-8 の全文検索\n");
    writeFile(d / "euc.txt", "\xC1\xB4\xCA\xB8\xB8\xA1\xBA\xF7 EUC\n");  // 全文検索 in EUC-JP
    writeFile(d / "p.htm", sjis("<html><p>全文検索</p><b>x</b></html>"));
    writeFile(d / "empty.txt", "");
    writeFile(d / "~$owner.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
    writeFile(d / "renamed.doc", sjis("全文検索"));
    writeFile(d / "new.pdf", "%PDF-1.7\n全文検索\n");       // a version the component does not read
    writeFile(d / "broken.pdf", "%PDF-1.4\nnot really\n");  // no text comes of it
    writeFile(d / "broken.rtf", "not rtf at all");
    writeFile(d / "bad.docx", "PK\x03\x04 truncated");
    {
      // Past the size a text may have: the reader raises its error.
      const int fd = ::open((d / "huge.txt").c_str(), O_CREAT | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, (off_t{1} << 30) + 1), 0);
      ::close(fd);
    }
    for (const char* sub : {"sub", "sub/deeper"}) {
      fs::create_directories(d / sub);
      for (const char* n : {"report.doc", "report.rtf", "report.pdf"}) fs::copy_file(fixture(n), d / sub / n);
    }
    // Links to folders: the lister walks them as the walk does, each folder once.
    fs::create_directory_symlink(d / "sub", d / "many-link");
    fs::create_directory_symlink(d, d / "sub" / "loop");
    fs::copy_file(fixture("report.doc"), d / "locked.doc");
    for (int i = 0; i < 40; ++i)
      writeFile(d / "many" / ("n" + std::to_string(i) + ".txt"),
                sjis(i % 3 ? "全文検索 " + std::to_string(i) : "なし"));

    // A document held by another program is read from a copy in the cache folder.
    const int held = ::open((d / "locked.doc").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);

    const std::string folder = d.string() + "/";
    Search search;
    search.settings.keyword = sjis("全文検索");
    search.folders = {d.string(), (d / "sub").string()};
    std::array<bool, zen::extract::kFileTypeCount> all;
    all.fill(true);
    search.masks = zen::extract::buildMasks(all, false);
    search.control = control.get();

    // An older cache text of the documents that give none this time.
    auto seedStale = [&](const TempDir& cache) {
      for (const char* n : {"new.pdf", "broken.pdf", "broken.rtf"})
        writeFile(cache.path() / zen::extract::CacheFileName(folder, n), "stale\r\n");
    };
    seedStale(cacheA);
    seedStale(cacheB);

    zen::extract::setCacheDir(cacheA.path());
    const RunResult plain = search.run(std::nullopt);
    zen::extract::setCacheDir(cacheB.path());
    RunResult ahead;
    {
      ScratchTmp tmp;
      PrefetchLimits limits;
      limits.workers = 8;
      limits.maxFiles = 3;  // the lister waits for the pipeline often
      ahead = search.run(limits);
      // The components' texts went through the scratch folder, which went with the pipeline.
      EXPECT_TRUE(fs::is_empty(tmp.path()));
    }
    zen::extract::setCacheDir({});
    ::close(held);

    EXPECT_EQ(plain.examined, ahead.examined);
    EXPECT_EQ(plain.rows, ahead.rows);
    EXPECT_EQ(plain.failures, ahead.failures);
    EXPECT_EQ(folderContents(cacheA.path()), folderContents(cacheB.path()));

    // The corpus reached every kind of outcome.
    EXPECT_GT(plain.rows.size(), 30u);
    EXPECT_FALSE(plain.failures.empty());  // huge.txt, and bad.docx through the control
    EXPECT_TRUE(fs::exists(cacheB.path() / "locked.doc"));
    // The PDF component wrote no text this time, so the older one is gone.
    if (!withControl) {
      EXPECT_FALSE(fs::exists(cacheB.path() / zen::extract::CacheFileName(folder, "broken.pdf")));
    }
  }
}

TEST(Prefetch, TheKeywordIsReadAtEachFilesMoment) {
  TextProgram program;
  TempDir docs;
  for (int i = 0; i < 12; ++i) writeFile(docs / ("f" + std::to_string(i) + ".txt"), "alpha\r\nbeta\r\n");
  Search search;
  search.settings.keyword = "alpha";
  search.folders = {docs.path().string()};
  // The user types another keyword while the third file is handled.
  search.afterFile = [&](int examined) {
    if (examined == 3) search.settings.keyword = "beta";
  };
  std::vector<std::string> lines;
  search.onRow = [&](const ResultRow& row) { lines.push_back(row.lineNumber); };
  PrefetchLimits limits;
  limits.workers = 4;
  search.run(limits);
  const std::vector<std::string> expected = {"0", "0", "0", "1", "1", "1", "1", "1", "1", "1", "1", "1"};
  EXPECT_EQ(lines, expected);
}

// Workers scan ahead with the options of the last file handled; an option
// the user changes during the run counts from the next file on, as without them.
TEST(Prefetch, AnOptionChangedDuringTheRunCountsFromTheNextFile) {
  TextProgram program;
  TempDir docs;
  for (int i = 0; i < 12; ++i) writeFile(docs / ("f" + std::to_string(i) + ".txt"), "alpha\r\nALPHA\r\n");
  Search search;
  search.settings.keyword = "alpha";
  search.folders = {docs.path().string()};
  // Letter case stops counting while the third file is handled.
  search.afterFile = [&](int examined) {
    if (examined == 3) search.settings.Casesense = false;
  };
  std::vector<std::string> lines;
  search.onRow = [&](const ResultRow& row) { lines.push_back(row.lineNumber); };
  PrefetchLimits limits;
  limits.workers = 4;
  search.run(limits);
  std::vector<std::string> expected = {"0", "0", "0"};
  for (int i = 3; i < 12; ++i) expected.insert(expected.end(), {"0", "1"});
  EXPECT_EQ(lines, expected);
}

TEST(Prefetch, StopEndsEachFolderAfterOneMoreFileAndLeavesNoOtherCacheFile) {
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "prefetch" : "one file at a time");
    TextProgram program;
    TempDir docs;
    Search search;
    search.settings.keyword = "hit";
    for (const char* f : {"one", "two", "three"}) {
      for (int i = 0; i < 6; ++i) writeFile(docs / f / ("f" + std::to_string(i) + ".txt"), "hit\r\n");
      search.folders.push_back((docs / f).string());
    }
    // Stop is pressed while the second file is handled.
    int handled = 0;
    search.afterFile = [&](int examined) {
      handled = examined;
      if (examined == 2) search.stop = true;
    };
    PrefetchLimits limits;
    limits.workers = 8;
    const RunResult r = search.run(ahead ? std::optional(limits) : std::nullopt);
    // The second and third file of the first folder, then one file in each other folder.
    EXPECT_EQ(handled, 5);
    EXPECT_EQ(r.rows.size(), 5u);
    // One file at a time writes the cache files of the files handled only.
    // Workers write the cache files of the files they extracted ahead as
    // well; every one of them holds its document's whole text.
    size_t cacheFiles = 0;
    for (const auto& e : fs::directory_iterator(zen::extract::cacheDir())) {
      ++cacheFiles;
      EXPECT_EQ(readFile(e.path()), "hit\r\n") << e.path();
    }
    if (ahead)
      EXPECT_GE(cacheFiles, 5u);
    else
      EXPECT_EQ(cacheFiles, 5u);
  }
}

TEST(Prefetch, AFileWrittenAfterItWasListedIsReadAgainAtItsMoment) {
  TextProgram program;
  TempDir docs;
  writeFile(docs / "a.txt", "nothing yet\r\n");
  std::vector<ResultRow> rows;
  SearchPipeline::Hooks hooks;
  hooks.settings = [] {
    FileSettings s;
    s.keyword = "found";
    return s;
  };
  hooks.addRow = [&](ResultRow row, const std::string&, bool) { rows.push_back(std::move(row)); };
  PrefetchLimits limits;
  limits.workers = 2;
  SearchPipeline pipeline(std::move(hooks), limits);
  pipeline.startRun();
  TFindFile walk;
  pipeline.walkAhead(walk, {docs.path().string()});
  // Long enough for a worker to have read the old text.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  writeFile(docs / "a.txt", "now it is found\r\n");
  zen::platform::DirEntry entry;
  ASSERT_TRUE(zen::platform::readDirEntry(docs / "a.txt", entry));
  pipeline.handleFile("a.txt", docs.path().string() + "/", entry);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].excerpt, "now it is found");
  EXPECT_EQ(pipeline.prefetchStats().missed, 1u);
}

TEST(Prefetch, ManyWorkersWithWorkThatThrowsNeitherLeakNorDeadlock) {
  TempDir docs, scratch;
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) writeFile(docs / ("f" + std::to_string(i) + ".txt"), "");
  std::atomic<int> started{0};
  constexpr int kCancelAt = kFiles / 2;
  std::atomic<bool> released{true};
  // Slow, uneven work; every seventh file fails. Each result keeps a scratch
  // file, so a result that is never released shows as a file left behind.
  auto work = [&](const std::string& name, const std::string&) {
    ++started;
    thread_local std::mt19937 random(std::hash<std::thread::id>()(std::this_thread::get_id()));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    const int index = std::stoi(name.substr(1));
    // This one is still in extraction when the stop comes.
    if (index == kCancelAt)
      for (int i = 0; i < 2000 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (index % 7 == 0) throw std::runtime_error(name);
    PreparedDocument done(zen::extract::Route::PlainText, PreparedDocument::Kind::Lines);
    done.lines = zen::extract::LineText{name, std::string(500, 'x')};
    done.componentText = scratch / (name + ".part");
    writeFile(done.componentText, "");
    return done;
  };
  PrefetchLimits limits;
  limits.workers = 8;
  limits.maxFiles = 5;
  limits.maxBytes = 2000;  // about three results
  auto prefetcher = std::make_unique<Prefetcher>(limits, work);
  int cancelledAt = 0;  // the walk position of the file whose wait cancelled

  // Takes every file of one walk in walk order. With `cancelAt`, the wait for
  // that file cancels the prefetch, as a stop pressed meanwhile does.
  auto consume = [&](int cancelAt) {
    int seen = 0, given = 0;
    bool cancelled = false;
    cancelledAt = 0;
    TFindFile walk;
    walk.FolderName = docs.path().string();
    walk.OnPump = [] {};
    walk.OnFind = [&](const std::string& name, const std::string& folder, const zen::platform::DirEntry& entry, bool&) {
      const int index = std::stoi(name.substr(1));
      ++seen;
      auto pump = [&] {
        if (index == cancelAt && !cancelled) {
          cancelled = true;
          prefetcher->cancel();
          released = true;
        }
      };
      std::optional<PreparedFile> got = prefetcher->take(name, folder, entry, pump);
      pump();
      if (index == cancelAt) cancelledAt = seen;
      if (cancelled && index != cancelAt) {
        EXPECT_FALSE(got) << name;  // nothing after a cancel
      }
      if (!got) return;
      ++given;
      if (got->document.error) {
        try {
          std::rethrow_exception(got->document.error);
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(e.what(), name);
        }
      } else {
        ASSERT_EQ(got->document.lines.size(), 2u);
        EXPECT_EQ(got->document.lines[0], name);
      }
    };
    prefetcher->walkAhead(walk, {walk.FolderName});
    walk.Execute();
    return std::pair(seen, given);
  };

  auto [seen, given] = consume(-1);
  EXPECT_EQ(seen, kFiles);
  EXPECT_EQ(given, kFiles);
  released = false;
  // The walk order is the folder's listing order, so cancel at the file in the middle of it.
  std::tie(seen, given) = consume(kCancelAt);
  EXPECT_EQ(seen, kFiles);
  // Every file up to the one in extraction when the stop came, that one included.
  EXPECT_EQ(given, cancelledAt);
  const Prefetcher::Stats stats = prefetcher->stats();
  EXPECT_LE(stats.peakFiles, limits.maxFiles);
  EXPECT_LE(stats.peakBytes, limits.maxBytes + limits.workers * 600);

  // A walk abandoned at once, then the end of the prefetcher while work is in flight.
  TFindFile walk;
  const int before = started;
  prefetcher->walkAhead(walk, {docs.path().string()});
  while (started < before + 3) std::this_thread::yield();
  prefetcher.reset();
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST(Prefetch, AFileLargerThanTheBudgetIsExtractedAlone) {
  // Six files of 600 bytes against a budget of 1,000: never two in extraction,
  // nor one in extraction while another's text waits. The same files of 10
  // bytes are extracted side by side.
  for (const size_t size : {600, 10}) {
    SCOPED_TRACE(size);
    TempDir docs;
    for (int i = 0; i < 6; ++i) writeFile(docs / ("f" + std::to_string(i)), std::string(size, 'x'));
    std::atomic<int> running{0}, mostAtOnce{0};
    auto work = [&](const std::string& name, const std::string&) {
      const int others = running++;
      if (others > mostAtOnce) mostAtOnce = others;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      PreparedDocument done(zen::extract::Route::PlainText, PreparedDocument::Kind::Lines);
      done.lines = zen::extract::LineText{name, std::string(size, 'x')};  // a text as large as its file
      --running;
      return done;
    };
    PrefetchLimits limits;
    limits.workers = 4;
    limits.maxBytes = 1000;
    Prefetcher prefetcher(limits, work);
    TFindFile walk;
    walk.FolderName = docs.path().string();
    walk.OnPump = [] {};
    int taken = 0;
    walk.OnFind = [&](const std::string& name, const std::string& folder, const zen::platform::DirEntry& entry, bool&) {
      std::optional<PreparedFile> got = prefetcher.take(name, folder, entry, [] {});
      ASSERT_TRUE(got);
      ASSERT_EQ(got->document.lines.size(), 2u);
      EXPECT_EQ(got->document.lines[0], name);
      ++taken;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the pipeline's own work
    };
    prefetcher.walkAhead(walk, {walk.FolderName});
    walk.Execute();
    EXPECT_EQ(taken, 6);
    // What waits and what is in extraction never passed the budget together.
    EXPECT_LE(prefetcher.stats().peakBytes, limits.maxBytes);
    if (size == 600)
      EXPECT_EQ(mostAtOnce, 0);
    else
      EXPECT_GT(mostAtOnce, 0);
  }
}

TEST(Prefetch, APdfInExtractionCountsForWhatItMayInflateTo) {
  // Four small PDFs and a budget of 40 MiB: each counts for 32 MiB while it is
  // read, so never two are read at once; small text files of the same size run
  // side by side.
  for (const char* ext : {".pdf", ".PDF", ".txt"}) {
    SCOPED_TRACE(ext);
    TempDir docs;
    for (int i = 0; i < 4; ++i) writeFile(docs / ("f" + std::to_string(i) + ext), std::string(10, 'x'));
    std::atomic<int> running{0}, mostAtOnce{0};
    auto work = [&](const std::string& name, const std::string&) {
      const int others = running++;
      if (others > mostAtOnce) mostAtOnce = others;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      PreparedDocument done(zen::extract::Route::PlainText, PreparedDocument::Kind::Lines);
      done.lines = zen::extract::LineText{name};
      --running;
      return done;
    };
    PrefetchLimits limits;
    limits.workers = 4;
    limits.maxBytes = std::size_t{40} << 20;
    Prefetcher prefetcher(limits, work);
    TFindFile walk;
    walk.FolderName = docs.path().string();
    walk.OnPump = [] {};
    int taken = 0;
    walk.OnFind = [&](const std::string& name, const std::string& folder, const zen::platform::DirEntry& entry, bool&) {
      ASSERT_TRUE(prefetcher.take(name, folder, entry, [] {}));
      ++taken;
    };
    prefetcher.walkAhead(walk, {walk.FolderName});
    walk.Execute();
    EXPECT_EQ(taken, 4);
    if (std::string(ext) == ".txt") {
      EXPECT_GT(mostAtOnce, 0);
      EXPECT_LT(prefetcher.stats().peakBytes, 1000u);
    } else {
      EXPECT_EQ(mostAtOnce, 0);
      EXPECT_GE(prefetcher.stats().peakBytes, std::size_t{32} << 20);
    }
  }
}

TEST(Prefetch, TheHeadlessCommandPrintsTheSameWithOneOrManyThreads) {
  TempDir docs, cache1, cache8;
  for (int i = 0; i < 4; ++i) {
    const fs::path sub = docs / ("d" + std::to_string(i));
    fs::create_directories(sub);
    for (const char* n : {"report.doc", "report.rtf", "report.pdf"}) fs::copy_file(fixture(n), sub / n);
  }
  for (int i = 0; i < 30; ++i)
    writeFile(docs / ("t" + std::to_string(i) + ".txt"), sjis("全文検索 " + std::to_string(i)));
  auto grep = [&](const std::vector<std::string>& args) {
    return runProgram(fs::path(std::getenv("ZEN_BIN_DIR")) / "zenbrix-grep", args);
  };
  const std::string folder = docs.path().string();
  const auto one = grep({"-j", "1", "-r", "--cache", cache1.path().string(), "全文検索", folder});
  const auto many = grep({"-j8", "-r", "--cache", cache8.path().string(), "全文検索", folder});
  EXPECT_EQ(one.exitCode, 0);
  EXPECT_EQ(many.exitCode, 0);
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 30 + 4 * 3);
  EXPECT_EQ(one.out, many.out);
  EXPECT_EQ(folderContents(cache1.path()), folderContents(cache8.path()));
  EXPECT_EQ(grep({"-j", "0", "x", folder}).exitCode, 2);
}

TEST(Prefetch, AFileTheListerDidNotSeeIsSearchedAtItsMoment) {
  // An editor saves by renaming: the file is away while the lister lists its
  // folder and back before the walk lists it. The lister fills its queue and
  // sleeps until half of it is taken; the walk takes the first file and then
  // asks for the one the lister never saw.
  TextProgram program;
  TempDir docs, away;
  constexpr int kFiles = 30;
  for (int i = 0; i < kFiles; ++i)
    writeFile(docs / ("f" + std::to_string(i) + ".txt"), "hit " + std::to_string(i) + "\r\n");
  const std::string moved = walkOrder(docs.path()).at(1);
  PrefetchLimits limits;
  limits.workers = 2;
  limits.maxFiles = 8;

  Search search;
  search.settings.keyword = "hit";
  search.folders = {docs.path().string()};
  search.unchanging = false;
  bool renamed = false;
  search.listerHooks.beforeFolder = [&](const std::string&) {
    fs::rename(docs / moved, away / moved);
    renamed = true;
  };
  search.listerHooks.listed = [&](const std::string&, const std::string&) {
    if (std::exchange(renamed, false)) fs::rename(away / moved, docs / moved);
  };
  // The walk starts once the lister is asleep with a full queue.
  search.beforeWalk = [&](SearchPipeline& pipeline) {
    while (pipeline.prefetchStats().peakFiles < limits.maxFiles) std::this_thread::yield();
  };
  const RunResult r = withinSeconds(10, [&] { return search.run(limits); });
  EXPECT_EQ(r.examined, kFiles);
  EXPECT_EQ(r.rows.size(), static_cast<size_t>(kFiles));
  EXPECT_TRUE(r.failures.empty());
  EXPECT_EQ(std::count_if(r.rows.begin(), r.rows.end(),
                          [&](const std::string& row) { return row.starts_with((docs / moved).string() + "|"); }),
            1);
}

TEST(Prefetch, SearchesWhileAFolderChangesEndAndFindEveryFileThatStayed) {
  // Another thread renames, deletes, creates and truncates files (and renames a
  // whole subfolder away and back) while searches run one file at a time and
  // with several threads. Every run ends; every file that stayed as it was is
  // found with all its rows.
  TextProgram program;
  TempDir docs, away;
  constexpr int kStable = 12, kChanging = 24;
  std::vector<std::string> stable;
  for (int i = 0; i < kStable; ++i) {
    const fs::path file = (i % 2 ? docs / "sub" : docs.path()) / ("s" + std::to_string(i) + ".txt");
    writeFile(file, "hit one\r\nnothing\r\nhit two\r\n");
    stable.push_back(file.string());
  }
  fs::create_directories(docs / "moving");
  auto changing = [&](int i) {
    return docs / (i % 3 == 0 ? "sub" : i % 3 == 1 ? "moving" : ".") / ("c" + std::to_string(i) + ".txt");
  };
  for (int i = 0; i < kChanging; ++i) writeFile(changing(i), "hit\r\n");

  std::atomic<bool> over{false};
  std::atomic<long> changes{0};
  struct Joiner {
    std::atomic<bool>& over;
    std::thread thread;
    ~Joiner() {
      over = true;
      thread.join();
    }
  } changer{over, std::thread([&] {
              std::mt19937 random(7);
              while (!over) {
                const fs::path file = changing(static_cast<int>(random() % kChanging));
                const fs::path parked = away / file.filename();
                std::error_code ec;
                switch (random() % 6) {
                  case 0:  // saved by renaming: away and back
                    fs::rename(file, parked, ec);
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
                    fs::rename(parked, file, ec);
                    break;
                  case 1: fs::remove(file, ec); break;
                  case 2: writeFile(file, std::string(random() % 3 + 1, 'x') + " hit\r\nhit\r\n"); break;
                  case 3:
                    if (::truncate(file.c_str(), static_cast<off_t>(random() % 4)) != 0) break;
                    break;
                  case 4: fs::rename(file, changing(static_cast<int>(random() % kChanging)), ec); break;
                  case 5:  // a whole folder away for a moment
                    fs::rename(docs / "moving", away / "moving", ec);
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
                    fs::rename(away / "moving", docs / "moving", ec);
                    break;
                }
                ++changes;
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 100));
              }
            })};

  Search search;
  search.settings.keyword = "hit";
  search.folders = {docs.path().string()};
  search.unchanging = false;
  int runs = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int round = 0; std::chrono::steady_clock::now() < until || round < 1; ++round) {
    for (const unsigned jobs : {1u, 2u, 4u, 8u}) {
      SCOPED_TRACE("-j " + std::to_string(jobs) + ", round " + std::to_string(round));
      PrefetchLimits limits;
      limits.workers = jobs;
      limits.maxFiles = 2 + (round + jobs) % 7;
      const RunResult r =
          withinSeconds(20, [&] { return search.run(jobs > 1 ? std::optional(limits) : std::nullopt); });
      ++runs;
      for (const std::string& path : stable) {
        std::vector<std::string> numbers;
        for (const std::string& row : r.rows)
          if (row.starts_with(path + "|")) numbers.push_back(row);
        EXPECT_EQ(numbers.size(), 2u) << path;
        for (const std::string& failure : r.failures) EXPECT_FALSE(failure.starts_with(path)) << failure;
        if (numbers.size() != 2) continue;
        EXPECT_NE(numbers[0].find("|hit one|"), std::string::npos) << numbers[0];
        EXPECT_NE(numbers[1].find("|hit two|"), std::string::npos) << numbers[1];
      }
    }
  }
  EXPECT_GT(changes.load(), 100);
  RecordProperty("runs", runs);
}

TEST(Prefetch, AFileReplacedByAPipeIsUnreadableAndTheRunGoesOn) {
  // A listed file becomes a pipe (no writer ever comes) before its moment:
  // after the walk listed the folder (the lister, if any, then sees the pipe
  // and leaves it out), or after the lister listed it, before a worker takes
  // it. Each route's file is tried: the text reader, the PDF and RTF
  // components and the Word reader would all wait for ever on a pipe.
  struct Case {
    const char* moment;
    unsigned jobs;
  };
  for (const Case c : {Case{"walk", 1}, Case{"walk", 4}, Case{"lister", 4}}) {
    SCOPED_TRACE(std::string(c.moment) + " -j " + std::to_string(c.jobs));
    const bool atTheWalk = std::string(c.moment) == "walk";
    TextProgram program;
    TempDir docs;
    const std::vector<std::string> targets = {"p.txt", "p.pdf", "p.doc", "p.rtf", "p.htm"};
    for (const std::string& t : targets) writeFile(docs / t, "hit\r\n");
    for (int i = 0; i < 4; ++i) writeFile(docs / ("n" + std::to_string(i) + ".txt"), "hit\r\n");
    std::set<std::string> replaced;
    TempDir aside;  // on the same file system as docs
    auto replace = [&](const std::string& name) {
      if (std::find(targets.begin(), targets.end(), name) == targets.end()) return;
      // Made aside and renamed over the file, so that the walk never finds
      // the name missing for a moment (a file gone since the listing is
      // rightly skipped, which is not what this test is about).
      const fs::path fifo = aside / name;
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      fs::rename(fifo, docs / name);
      replaced.insert(name);
    };

    Search search;
    search.settings.keyword = "hit";
    search.folders = {docs.path().string()};
    search.unchanging = false;
    // The lister waits until the walk has listed the folder.
    std::atomic<bool> walkListed{false};
    search.onWalkPump = [&] {
      if (atTheWalk && !walkListed)
        for (const std::string& t : targets) replace(t);
      walkListed = true;
    };
    search.listerHooks.beforeFolder = [&](const std::string&) {
      while (!walkListed) std::this_thread::yield();
    };
    if (!atTheWalk) search.listerHooks.listed = [&](const std::string& name, const std::string&) { replace(name); };
    PrefetchLimits limits;
    limits.workers = c.jobs;
    const RunResult r =
        withinSeconds(10, [&] { return search.run(c.jobs > 1 ? std::optional(limits) : std::nullopt); });

    EXPECT_EQ(replaced.size(), targets.size());
    EXPECT_EQ(r.examined, static_cast<int>(targets.size()) + 4);
    // Every file that stayed gives its row; every pipe is listed as unreadable.
    EXPECT_EQ(r.rows.size(), 4u);
    EXPECT_EQ(r.failures.size(), replaced.size());
    for (const std::string& name : replaced) {
      const std::string path = (docs / name).string();
      EXPECT_TRUE(std::any_of(r.failures.begin(), r.failures.end(), [&](const std::string& f) {
        return f.starts_with(path + " : ") && f.find("通常のファイルではありません") != std::string::npos;
      })) << path;
    }
  }
}

TEST(Prefetch, ScratchFoldersOfRunsThatWereKilledAreRemovedAtStart) {
  ScratchTmp tmp;
  // A process id that is no longer in use.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  const std::string alive = std::to_string(::getppid());
  const fs::path stale = tmp.path() / ("zenbrix-prefetch-" + dead + "-aaaaaa");
  const fs::path staleFull = tmp.path() / ("zenbrix-prefetch-" + dead + "-bbbbbb");
  const fs::path live = tmp.path() / ("zenbrix-prefetch-" + alive + "-cccccc");
  const fs::path locked = tmp.path() / ("zenbrix-prefetch-" + dead + "-dddddd");  // a live run we cannot see
  const fs::path notAFolder = tmp.path() / ("zenbrix-prefetch-" + dead + "-eeeeee");
  const fs::path unnamed = tmp.path() / "zenbrix-prefetch-ffffff";
  const fs::path linkToFolder = tmp.path() / ("zenbrix-prefetch-" + dead + "-gggggg");
  for (const fs::path& dir : {stale, staleFull, live, locked, unnamed}) fs::create_directories(dir);
  writeFile(staleFull / "t0.txt", "text");
  writeFile(notAFolder, "");
  TempDir target;
  writeFile(target / "keep.txt", "kept");
  fs::create_directory_symlink(target.path(), linkToFolder);
  const int lock = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  std::optional<fs::path> otherUser;
  if (::geteuid() == 0) {
    otherUser = tmp.path() / ("zenbrix-prefetch-" + dead + "-hhhhhh");
    fs::create_directories(*otherUser);
    ASSERT_EQ(::chown(otherUser->c_str(), 54321, 54321), 0);
  }

  std::set<std::string> during;
  {
    SearchPipeline pipeline({}, PrefetchLimits{});
    for (const auto& e : fs::directory_iterator(tmp.path())) during.insert(e.path().filename().string());
  }
  ::close(lock);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(staleFull));
  for (const fs::path& kept : {live, locked, notAFolder, unnamed, linkToFolder})
    EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
  if (otherUser) {
    EXPECT_TRUE(fs::exists(*otherUser));
  }
  EXPECT_EQ(readFile(target / "keep.txt"), "kept");
  // The run's own folder carried its process id, and went with it.
  const std::string own = "zenbrix-prefetch-" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(std::count_if(during.begin(), during.end(), [&](const std::string& n) { return n.starts_with(own); }), 1);
  for (const auto& e : fs::directory_iterator(tmp.path())) EXPECT_FALSE(e.path().filename().string().starts_with(own));
}

// Under taskset or a container's CPU set the default number of workers is the
// number of cores the process may use, not the number the machine has.
TEST(Prefetch, TheDefaultWorkerCountFollowsTheCoresTheProcessMayUse) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &saved)) allowed.push_back(cpu);
  if (allowed.size() < 3) GTEST_SKIP() << "needs at least three cores to narrow the set";

  struct Case {
    std::size_t cores;
    unsigned expected;
  };
  for (const Case& c : {Case{1, 2u}, Case{3, 3u}, Case{allowed.size(), static_cast<unsigned>(allowed.size())}}) {
    cpu_set_t narrow;
    CPU_ZERO(&narrow);
    for (std::size_t i = 0; i < c.cores; ++i) CPU_SET(allowed[i], &narrow);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrow, &narrow), 0);
    EXPECT_EQ(defaultWorkerCount(), c.expected) << c.cores << " cores allowed";
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}
