// Reuse of unchanged texts: which documents are read from their cache text,
// which are extracted again, and what becomes of a record that is not this
// program's own.
#include "extract/reuse.h"

#include "extract/cache.h"
#include "extract/extractor.h"
#include "extract/nkf.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace zen::extract {
namespace {

namespace fs = std::filesystem;
using Kind = PreparedDocument::Kind;
using test::readFile;
using test::ScratchProgram;
using test::sjis;
using test::TempDir;
using test::writeFile;

// A program folder with the code-conversion component (the text reader needs
// it for ASCII text) and a folder of documents written long enough ago for
// the record to note them.
struct ReuseFixture : ::testing::Test {
  ScratchProgram program;
  std::unique_ptr<nkf::Binding> nkf;
  TempDir docs;
  ReuseRecord record;

  void SetUp() override {
    fs::create_symlink(fs::path(std::getenv("ZEN_BIN_DIR")) / "nkf32.so", program.dir() / "nkf32.so");
    nkf = std::make_unique<nkf::Binding>();
    createCacheDir();
  }

  std::string folder() const { return docs.path().string() + "/"; }
  fs::path doc(const std::string& name) const { return docs / name; }
  fs::path cacheOf(const std::string& name) const { return cacheFilePath(folder(), name); }

  // After writing the documents: the record notes only documents that have
  // not changed for a while.
  static void settle() {
    std::this_thread::sleep_for(std::chrono::seconds(ReuseRecord::kSettleSeconds) + std::chrono::milliseconds(200));
  }

  // What a worker makes of the document.
  Kind prepared(const std::string& name) {
    return prepareDocument(Route::PlainText, doc(name), name, nullptr, {}, &record).kind;
  }
  // The document at its moment, as the sequential search reads it.
  std::vector<std::string> extract(const std::string& name) {
    ExtractContext context;
    context.reuse = &record;
    return extractDocument(Route::PlainText, doc(name), name, cacheOf(name), context).value().toVector();
  }
};

void setMtime(const fs::path& file, std::time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

struct timespec mtimeOf(const fs::path& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st.st_mtim;
}

TEST_F(ReuseFixture, AnUnchangedDocumentIsReadFromItsCacheTextAndGivesTheSameLines) {
  writeFile(doc("a.txt"), sjis("一行目\r\n検索\r\n\r\n最後"));
  settle();
  record.begin(true, cacheDir());
  const auto first = extract("a.txt");
  const auto written = mtimeOf(cacheOf("a.txt"));
  record.save();

  // A later run loads the record from the cache folder.
  ReuseRecord later;
  later.begin(true, cacheDir());
  EXPECT_EQ(later.size(), 1u);
  auto again = prepareDocument(Route::PlainText, doc("a.txt"), "a.txt", nullptr, {}, &later);
  EXPECT_EQ(again.kind, Kind::Reused);
  EXPECT_EQ(again.lines, first);
  ExtractContext context;
  context.reuse = &later;
  EXPECT_EQ(extractDocument(Route::PlainText, doc("a.txt"), "a.txt", cacheOf("a.txt"), context).value(), first);
  // Nothing was written: the cache text is the one of the first run.
  const auto now = mtimeOf(cacheOf("a.txt"));
  EXPECT_EQ(now.tv_sec, written.tv_sec);
  EXPECT_EQ(now.tv_nsec, written.tv_nsec);

  // Reuse off: looked up nowhere.
  ReuseRecord off;
  off.begin(false, cacheDir());
  EXPECT_EQ(prepareDocument(Route::PlainText, doc("a.txt"), "a.txt", nullptr, {}, &off).kind, Kind::Lines);
  // Another route for the same document (the control was installed since) reads it anew.
  EXPECT_NE(prepareDocument(Route::DocumentControl, doc("a.txt"), "a.txt", nullptr, {}, &later).kind, Kind::Reused);
  // Without the component the route reads with, the text is not reused: the
  // document reads as it would without reuse.
  nkf.reset();
  EXPECT_NE(prepareDocument(Route::PlainText, doc("a.txt"), "a.txt", nullptr, {}, &later).kind, Kind::Reused);
}

// Every change to the document or to its cache text makes the document be
// extracted again, and the lines are the document's new ones.
TEST_F(ReuseFixture, AChangedDocumentOrCacheTextIsExtractedAgain) {
  struct Case {
    const char* what;
    std::function<void(ReuseFixture&, const std::string& name)> change;
    const char* expectedText;  // what the document reads as afterwards
  };
  const char* kOld = "old text 1234\r\n";
  const Case cases[] = {
      {"touched (new modification time)",
       [](ReuseFixture& f, const std::string& n) { setMtime(f.doc(n), 1'700'000'000); }, "old text 1234"},
      {"replaced in place, same size, old times restored",
       [](ReuseFixture& f, const std::string& n) {
         writeFile(f.doc(n), "new text 5678\r\n");
         setMtime(f.doc(n), 1'600'000'000);
       },
       "new text 5678"},
      {"renamed over by a copy with the same size and times",
       [](ReuseFixture& f, const std::string& n) {
         writeFile(f.docs / "other", "new text 5678\r\n");
         setMtime(f.docs / "other", 1'600'000'000);
         fs::rename(f.docs / "other", f.doc(n));
       },
       "new text 5678"},
      {"truncated, time restored",
       [](ReuseFixture& f, const std::string& n) {
         fs::resize_file(f.doc(n), 3);
         setMtime(f.doc(n), 1'600'000'000);
       },
       "old"},
      {"cache text edited behind the program (same size)",
       [](ReuseFixture& f, const std::string& n) { writeFile(f.cacheOf(n), "EDITED text 99\r\n"); }, "old text 1234"},
      {"cache text cut short (a write that was killed)",
       [](ReuseFixture& f, const std::string& n) { fs::resize_file(f.cacheOf(n), 4); }, "old text 1234"},
      {"cache text removed", [](ReuseFixture& f, const std::string& n) { fs::remove(f.cacheOf(n)); }, "old text 1234"},
      {"cache text replaced by another file",
       [](ReuseFixture& f, const std::string& n) {
         writeFile(f.cacheOf(n) += ".new", "old text 1234\r\n");
         fs::rename(f.cacheOf(n) += ".new", f.cacheOf(n));
       },
       "old text 1234"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "doc" + std::to_string(i) + ".txt";
    writeFile(doc(name), kOld);
    setMtime(doc(name), 1'600'000'000);
  }
  settle();
  record.begin(true, cacheDir());
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = "doc" + std::to_string(i++) + ".txt";
    extract(name);
    ASSERT_EQ(prepared(name), Kind::Reused) << c.what;
  }
  i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "doc" + std::to_string(i++) + ".txt";
    c.change(*this, name);
    EXPECT_EQ(prepared(name), Kind::Lines);
    EXPECT_EQ(extract(name), std::vector<std::string>{c.expectedText});
    EXPECT_EQ(readFile(cacheOf(name)), std::string(c.expectedText) + "\r\n");
  }
}

TEST_F(ReuseFixture, ADocumentWrittenJustNowIsNotNoted) {
  writeFile(doc("fresh.txt"), "fresh\r\n");
  record.begin(true, cacheDir());
  EXPECT_EQ(extract("fresh.txt"), std::vector<std::string>{"fresh"});
  EXPECT_EQ(record.size(), 0u);
  EXPECT_EQ(prepared("fresh.txt"), Kind::Lines);
}

// The record as a file: one that is damaged, cut short, of another format or
// of another extractor version is ignored whole and replaced by a good one.
TEST_F(ReuseFixture, ARecordThatIsNotWholeAndOurOwnIsIgnored) {
  writeFile(doc("a.txt"), "text\r\n");
  writeFile(doc("b.txt"), "more\r\n");
  settle();
  record.begin(true, cacheDir());
  extract("a.txt");
  extract("b.txt");
  record.save();
  const fs::path recordFile = cacheDir() / ReuseRecord::kRecordName;
  const std::string good = readFile(recordFile);
  ASSERT_GT(good.size(), 40u);

  // The version field follows the magic and the format; the last 8 bytes are
  // a checksum of the rest, here made right again so only the version differs.
  auto withChecksum = [](std::string body) {
    std::uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : body) {
      h ^= c;
      h *= 1099511628211ull;
    }
    body.append(reinterpret_cast<const char*>(&h), sizeof h);
    return body;
  };
  std::string otherVersion = good.substr(0, good.size() - 8);
  const std::uint32_t version = kExtractorVersion + 1;
  std::memcpy(otherVersion.data() + 12, &version, sizeof version);
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x20;
  const std::pair<const char*, std::string> damaged[] = {
      {"empty", ""},
      {"foreign text", "[Search]\nCasesense=1\n"},
      {"cut short", good.substr(0, good.size() - 11)},
      {"one byte changed", flipped},
      {"another extractor version", withChecksum(otherVersion)},
      {"trailing bytes", good + "x"},
  };
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    writeFile(recordFile, bytes);
    ReuseRecord loaded;
    loaded.begin(true, cacheDir());
    EXPECT_EQ(loaded.size(), 0u);
    EXPECT_EQ(prepareDocument(Route::PlainText, doc("a.txt"), "a.txt", nullptr, {}, &loaded).kind, Kind::Lines);
  }
  // A directory in the record's place does no harm either.
  fs::remove(recordFile);
  fs::create_directory(recordFile);
  ReuseRecord loaded;
  loaded.begin(true, cacheDir());
  EXPECT_EQ(loaded.size(), 0u);
  fs::remove(recordFile);

  // The good record still loads, and a new run writes a good one again.
  writeFile(recordFile, good);
  loaded.begin(true, cacheDir());
  EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(ReuseFixture, DeleteAllForgetsTheRecordOnDiskAndInMemory) {
  writeFile(doc("a.txt"), "text\r\n");
  settle();
  record.begin(true, cacheDir());
  extract("a.txt");
  record.save();
  ASSERT_TRUE(fs::exists(cacheDir() / ReuseRecord::kRecordName));
  ASSERT_EQ(prepared("a.txt"), Kind::Reused);

  forgetReuseRecord(cacheDir());
  EXPECT_FALSE(fs::exists(cacheDir() / ReuseRecord::kRecordName));
  // The running search's record forgot too, even though its cache text is
  // still there, and writes no old entry back.
  EXPECT_EQ(prepared("a.txt"), Kind::Lines);
  record.save();
  ReuseRecord later;
  later.begin(true, cacheDir());
  EXPECT_EQ(later.size(), 0u);
}

// The record is written while the run goes on (a run that is killed keeps
// most of what it noted), and only ever with entries whose cache text was
// written whole.
TEST_F(ReuseFixture, TheRecordIsWrittenDuringALongRun) {
  const std::size_t count = ReuseRecord::kSaveEvery + 5;
  for (std::size_t i = 0; i < count; ++i) writeFile(doc(std::to_string(i) + ".txt"), "line\r\n");
  settle();
  record.begin(true, cacheDir());
  for (std::size_t i = 0; i < count; ++i) extract(std::to_string(i) + ".txt");
  // Not saved at the end: as if the run had been killed here.
  ReuseRecord later;
  later.begin(true, cacheDir());
  EXPECT_GE(later.size(), ReuseRecord::kSaveEvery);
  EXPECT_LE(later.size(), count);
  for (std::size_t i = 0; i < ReuseRecord::kSaveEvery; ++i)
    ASSERT_EQ(prepareDocument(Route::PlainText, doc(std::to_string(i) + ".txt"), std::to_string(i) + ".txt", nullptr,
                              {}, &later)
                  .kind,
              Kind::Reused);
  // No temporary file is left beside it.
  for (const auto& e : fs::directory_iterator(cacheDir()))
    EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
}

}  // namespace
}  // namespace zen::extract
