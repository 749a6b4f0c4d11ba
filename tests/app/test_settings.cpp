// The settings file and the keyword and folder histories: defaults, round trips,
// the written key order and what happens when a file cannot be written.
#include "app/settings.h"

#include "dialogs/fontdialog.h"

#include "platform/errors.h"
#include "platform/ini.h"
#include "support/testutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QFont>

#include <sys/resource.h>
#include <csignal>
#include <random>

using namespace zen::app;
using zen::platform::IniFile;
using zen::test::readFile;
using zen::test::TempDir;
using zen::test::writeFile;
namespace fs = std::filesystem;

namespace {

const std::string kDocs = "/home/user/ドキュメント";

std::vector<std::string> numbered(const std::string& prefix, int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}

// Lowers the largest file this process may write, so a write fails part-way
// (with SIGXFSZ ignored the write returns EFBIG instead of ending the process).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- options

TEST(Options, NoSettingsFileGivesTheDefaults) {
  TempDir dir;
  IniFile ini(dir / "zenbrix.ini");
  Options o = loadOptions(ini, kDocs);

  EXPECT_TRUE(o.Casesense);
  EXPECT_TRUE(o.Zenhansense);
  EXPECT_FALSE(o.Regtype) << "AWK style";
  EXPECT_FALSE(o.Recurse);
  EXPECT_FALSE(o.Histfirstonly);
  EXPECT_FALSE(o.noexty);
  EXPECT_FALSE(o.Reusetext) << "reuse of unchanged texts is opt-in";
  EXPECT_TRUE(o.Sentakukey);
  EXPECT_THAT(o.ext, testing::Each(true));
  EXPECT_EQ(o.previewsize, 10000);
  EXPECT_TRUE(o.Buninfo);
  EXPECT_TRUE(o.Preview);
  EXPECT_EQ(o.Shokifol, kDocs);
  EXPECT_EQ(o.Memofont, (FontSpec{9, "ＭＳ Ｐゴシック", 0, 0}));
  EXPECT_EQ(o.sboxfont, (FontSpec{10, "ＭＳ Ｐゴシック", 0, 0}));
  EXPECT_EQ(o.Memokeyfont, (FontSpec{9, "ＭＳ Ｐゴシック", 255, 0}));
  EXPECT_FALSE(fs::exists(dir / "zenbrix.ini")) << "reading never creates the file";
}

TEST(Options, EveryFieldSurvivesSaveAndLoad) {
  TempDir dir;
  Options o;
  o.Recurse = true;
  o.Casesense = false;
  o.Zenhansense = false;
  o.Regtype = true;
  o.Histfirstonly = true;
  o.noexty = true;
  o.Reusetext = true;
  o.Sentakukey = false;
  o.Buninfo = false;
  o.Preview = false;
  for (int i = 0; i < kFileTypeCount; ++i) o.ext[i] = (i % 3 == 1);
  o.previewsize = 123;
  o.Shokifol = "/srv/共有/Café 𠮷野家";
  o.Memofont = {14, "IPAGothic", 0x00FF8000, kBold | kItalic | kUnderline | kStrikeOut};
  o.sboxfont = {7, "DejaVu Sans", static_cast<int>(0x80000005u), kItalic};  // a system colour
  o.Memokeyfont = {11, "ＭＳ ゴシック", 0x0000FF00, 0};                     // no style key: style stays 0

  {
    IniFile ini(dir / "zenbrix.ini");
    EXPECT_EQ(saveOptions(ini, o, 222), std::nullopt);
  }
  IniFile again(dir / "zenbrix.ini");
  EXPECT_EQ(loadOptions(again, "/elsewhere"), o);
  EXPECT_EQ(again.readInteger("View", "Splitpos", -1), 222);
}

TEST(Options, ValuesAreReadTheProfileWay) {
  TempDir dir;
  writeFile(dir / "zenbrix.ini",
            "[Search]\r\n"
            "Recurse=2\r\n"          // any number but 0 is true
            "Casesense=yes\r\n"      // no number: the default (true)
            "Histfirstonly=yes\r\n"  // the default (false)
            "Zenhansense=0\r\n"
            "noexty=0x10\r\n"
            "[File]\r\n"
            "ext0=0\r\n"
            "ext41=$0\r\n"
            "ext7=-1\r\n"
            "[Preview]\r\n"
            "previewsize=0x20\r\n"
            "[Memofont]\r\n"
            "style=5\r\n"
            "[sboxfont]\r\n"
            "style=16\r\n"
            "size=abc\r\n");
  IniFile ini(dir / "zenbrix.ini");
  Options o = loadOptions(ini, kDocs);

  EXPECT_TRUE(o.Recurse);
  EXPECT_TRUE(o.Casesense);
  EXPECT_FALSE(o.Histfirstonly);
  EXPECT_FALSE(o.Reusetext) << "a settings file of an older version has no such key";
  EXPECT_FALSE(o.Zenhansense);
  EXPECT_TRUE(o.noexty);
  EXPECT_FALSE(o.ext[0]);
  EXPECT_FALSE(o.ext[41]);
  EXPECT_TRUE(o.ext[7]);
  EXPECT_TRUE(o.ext[1]);
  EXPECT_EQ(o.previewsize, 32);
  EXPECT_EQ(o.sboxfont.size, 10);

  QFont boldUnderlined = zen::dialogs::fontFromSpec(o.Memofont);
  EXPECT_TRUE(boldUnderlined.bold());
  EXPECT_TRUE(boldUnderlined.underline());
  EXPECT_FALSE(boldUnderlined.italic());
  EXPECT_FALSE(boldUnderlined.strikeOut());

  QFont plain = zen::dialogs::fontFromSpec(o.sboxfont);
  EXPECT_FALSE(plain.bold() || plain.italic() || plain.underline() || plain.strikeOut());
  EXPECT_EQ(o.sboxfont.style, 0) << "bits beyond the four styles are ignored";
}

// The settings file holds the keys in the order they are written at close.
TEST(Options, WrittenFileHoldsTheKeysInClosingOrder) {
  TempDir dir;
  Options o;
  o.Shokifol = "/home/u/文書";
  o.ext[3] = false;
  IniFile ini(dir / "zenbrix.ini");
  ASSERT_EQ(saveOptions(ini, o, 150), std::nullopt);

  // Sections appear in the order of their first key; a blank line parts them.
  std::string ext;
  for (int i = 0; i < kFileTypeCount; ++i) ext += "ext" + std::to_string(i) + (i == 3 ? "=0\n" : "=1\n");
  const std::string file =
      "[Memofont]\nsize=9\nface=ＭＳ Ｐゴシック\ncolor=0\nstyle=0\n\n"
      "[sboxfont]\nstyle=0\nsize=10\nface=ＭＳ Ｐゴシック\ncolor=0\n\n"
      "[File]\n" +
      ext +
      "\n"
      "[View]\nSplitpos=150\nBuninfo=1\nPreview=1\n\n"
      "[Search]\nRecurse=0\nCasesense=1\nZenhansense=1\nHistfirstonly=0\nnoexty=0\nRegtype=0\nReusetext=0\n\n"
      "[Preview]\npreviewsize=10000\n\n"
      "[Memokeyfont]\nsize=9\nface=ＭＳ Ｐゴシック\ncolor=255\n\n"
      "[Action]\nSentakukey=1\nShokifol=/home/u/文書\n";
  EXPECT_EQ(readFile(dir / "zenbrix.ini"), file);
}

// At close the settings, the folder history and the keyword history are saved in
// turn; a settings file that cannot be written is reported once and does not keep
// the histories from being saved.
TEST(Options, UnwritableSettingsFileIsReportedAndHistoriesStillSave) {
  // Two ways the settings cannot be written: a folder stands where the file
  // should be, and a disk that takes no more bytes (the old settings file must
  // stay whole). Small histories still fit in either case.
  const std::string oldSettings = "; mine\n[Other]\nx=1\n";
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "disk full" : "folder in the way");
    TempDir dir;
    const fs::path iniPath = dir / "zenbrix.ini";
    if (full)
      writeFile(iniPath, oldSettings);
    else
      fs::create_directory(iniPath);
    IniFile ini(iniPath);
    Options o;
    o.Regtype = true;

    std::optional<std::string> error;
    {
      std::optional<FileSizeLimit> limit;
      if (full) limit.emplace(oldSettings.size() + 4);  // every key would grow the file past this
      error = saveOptions(ini, o, 150);
      saveFolderHistory(dir / "zenbrix.fls", {"/a", "/b"});
      saveKeywordHistory(dir / "zenbrix.sls", {"検索"});
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, iniPath.string() + " に書き込めません");
    if (full)
      EXPECT_EQ(readFile(iniPath), oldSettings);
    else
      EXPECT_TRUE(fs::is_directory(iniPath));

    EXPECT_EQ(loadFolderHistory(dir / "zenbrix.fls"), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(loadKeywordHistory(dir / "zenbrix.sls"), std::vector<std::string>{"検索"});
    // Nothing half-written is left beside them.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_THAT(names, testing::UnorderedElementsAre("zenbrix.ini", "zenbrix.fls", "zenbrix.sls"));
  }
}

// ---------------------------------------------------------------- histories

TEST(History, LinesAreSplitAsTextLines) {
  struct Case {
    std::string bytes;
    std::vector<std::string> entries;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\r\n\r\n", {"", ""}},
      {"k\r\n\r\nk\r\n", {"k", "", "k"}},              // duplicates and empty entries are kept
      {"\n\r", {"", ""}},                              // LF then CR: two breaks
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},  // the first NUL ends the text
      {" 前後の空白 \r\n", {" 前後の空白 "}},          // keywords are taken as they are
  };
  TempDir dir;
  for (const Case& c : cases) {
    writeFile(dir / "zenbrix.sls", c.bytes);
    EXPECT_EQ(loadKeywordHistory(dir / "zenbrix.sls"), c.entries) << testing::PrintToString(c.bytes);
  }
  EXPECT_TRUE(loadKeywordHistory(dir / "missing.sls").empty());
  EXPECT_TRUE(loadFolderHistory(dir / "missing.fls").empty());
}

TEST(History, FolderEntriesSurviveSaveAndLoad) {
  TempDir dir;
  const fs::path fls = dir / "zenbrix.fls";
  saveFolderHistory(fls, {"/data/two\r\nlines", "/data/lone\nbreak", "/srv/Café", "/srv/𠮷野家;/tmp"});
  EXPECT_EQ(readFile(fls),
            "/data/two\x08lines\r\n/data/lone\x08"
            "break\r\n/srv/Café\r\n/srv/𠮷野家;/tmp\r\n");
  EXPECT_EQ(loadFolderHistory(fls),
            (std::vector<std::string>{"/data/two\r\nlines", "/data/lone\r\nbreak", "/srv/Café", "/srv/𠮷野家;/tmp"}));

  // Blanks (bytes up to 0x20) at either end are lost on the next start, also
  // where 0x08 stood for a line break; bytes of UTF-8 characters are no blanks.
  writeFile(fls, "  /a b  \r\n\t/c\x08\r\n\x08\r\n\x01\x1F/é\x7F é\r\n");
  EXPECT_EQ(loadFolderHistory(fls), (std::vector<std::string>{"/a b", "/c", "", "/é\x7F é"}));
}

TEST(History, OnlyTheNewest200AreSaved) {
  TempDir dir;
  saveKeywordHistory(dir / "k.sls", numbered("kw", 250));
  saveFolderHistory(dir / "f.fls", numbered("/f", 250));
  EXPECT_EQ(loadKeywordHistory(dir / "k.sls"), numbered("kw", 200));
  EXPECT_EQ(loadFolderHistory(dir / "f.fls"), numbered("/f", 200));

  saveKeywordHistory(dir / "k.sls", {});
  saveFolderHistory(dir / "f.fls", {});
  EXPECT_EQ(readFile(dir / "k.sls"), "");
  EXPECT_EQ(readFile(dir / "f.fls"), "");
}

TEST(History, OddEntriesNeitherCrashNorSpillIntoOthers) {
  TempDir dir;
  const fs::path sls = dir / "zenbrix.sls";

  // A NUL inside an entry would end the whole file on the next start.
  saveKeywordHistory(sls, {std::string("a\0b", 3), "next"});
  EXPECT_EQ(loadKeywordHistory(sls), (std::vector<std::string>{"ab", "next"}));

  // A 100 KB line and random bytes load; what was loaded saves and loads back alike.
  std::string big(100 * 1024, 'x');
  writeFile(sls, big + "\r\nend");
  EXPECT_EQ(loadKeywordHistory(sls), (std::vector<std::string>{big, "end"}));

  std::mt19937 rng(7);
  std::string garbage;
  for (int i = 0; i < 20000; ++i) garbage.push_back(static_cast<char>(rng() % 255 + 1));
  writeFile(sls, garbage);
  std::vector<std::string> keywords = loadKeywordHistory(sls);
  saveKeywordHistory(sls, keywords);
  keywords.resize(std::min<std::size_t>(keywords.size(), 200));
  EXPECT_EQ(loadKeywordHistory(sls), keywords);

  writeFile(dir / "zenbrix.fls", garbage);
  std::vector<std::string> folders = loadFolderHistory(dir / "zenbrix.fls");
  EXPECT_FALSE(folders.empty());
  saveFolderHistory(dir / "zenbrix.fls", folders);
  folders.resize(std::min<std::size_t>(folders.size(), 200));
  EXPECT_EQ(loadFolderHistory(dir / "zenbrix.fls"), folders);
}

TEST(History, FailedWriteKeepsTheOldHistory) {
  TempDir dir;
  const fs::path sls = dir / "zenbrix.sls";
  saveKeywordHistory(sls, {"old1", "old2"});
  {
    FileSizeLimit limit(64);  // the new history is far larger
    try {
      saveKeywordHistory(sls, numbered("a-rather-long-keyword-", 200));
      ADD_FAILURE() << "the write should have failed";
    } catch (const zen::Error& e) {
      EXPECT_EQ(std::string(e.what()), sls.string() + " に書き込めません");
    }
  }
  EXPECT_EQ(loadKeywordHistory(sls), (std::vector<std::string>{"old1", "old2"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "the temporary file is removed";

  EXPECT_THROW(saveFolderHistory(dir / "no-such-folder" / "zenbrix.fls", {"/a"}), zen::Error);
  fs::create_directory(dir / "folder.fls");
  EXPECT_THROW(loadFolderHistory(dir / "folder.fls"), zen::Error) << "there but unreadable";
}

TEST(History, RestoreMarkerCountsByExistenceOnly) {
  TempDir dir;
  EXPECT_FALSE(restoreMarkerExists(dir / "zenbrix.rep"));
  writeFile(dir / "zenbrix.rep", "");
  EXPECT_TRUE(restoreMarkerExists(dir / "zenbrix.rep"));
}
