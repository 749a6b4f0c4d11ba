// Where the program finds its own files and keeps the user's: beside the
// program in a build folder or a portable copy, in <prefix>/lib/zenbrix and the
// user's XDG folders when it runs from an installed tree.
#include "app/settings.h"
#include "app/twgmain.h"
#include "dialogs/help.h"
#include "dialogs/tjikankasegi.h"
#include "extract/cache.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/uiservices.h"
#include "results/resultlist.h"
#include "search/findfile.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QToolButton>

#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace fs = std::filesystem;
using namespace zen;
using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::HasSubstr;

namespace {

// Sets or clears an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// An installed tree P/bin/zenbrix with P/lib/zenbrix, a home folder, and the
// program pointed at it.
struct InstalledTree {
  TempDir root;
  fs::path prefix = root / "usr";
  fs::path home = root / "home";
  fs::path previous = platform::programFile();
  EnvVar homeVar{"HOME", home.string()};
  EnvVar config{"XDG_CONFIG_HOME", std::nullopt};
  EnvVar cache{"XDG_CACHE_HOME", std::nullopt};
  InstalledTree() {
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "lib/zenbrix");
    fs::create_directories(home);
    platform::setProgramFile(prefix / "bin/zenbrix");
  }
  ~InstalledTree() { platform::setProgramFile(previous); }
};

unsigned modeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace

TEST(UserFolders, BuildFolderKeepsEverythingBesideTheProgram) {
  test::ScratchProgram program;
  const platform::UserFolders f = platform::userFolders();
  EXPECT_TRUE(f.besideProgram);
  EXPECT_EQ(platform::privateDir(), program.dir());
  EXPECT_EQ(platform::settingsFile(".ini"), program.dir() / "zenbrix.ini");
  EXPECT_EQ(extract::cacheDir(), program.dir() / "Tempfol");
  EXPECT_EQ(platform::componentFile("pdftool"), program.dir() / "pdftool.so");
  EXPECT_EQ(dialogs::helpPage(), program.dir() / "zenbrix.htm");
}

TEST(UserFolders, InstalledTreeFindsItsFilesInLibZenbrix) {
  InstalledTree t;
  const fs::path lib = t.prefix / "lib/zenbrix";
  EXPECT_TRUE(platform::installedLayout());
  EXPECT_EQ(platform::privateDir(), lib);
  EXPECT_EQ(platform::componentFile("xdoc2txt"), lib / "xdoc2txt.so");
  EXPECT_EQ(dialogs::helpPage(), lib / "zenbrix.htm");
  EXPECT_FALSE(platform::IsProgIdRegistered(platform::kXdocProgId));
  fs::create_directories(lib / "HKEY_CLASSES_ROOT" / platform::kXdocProgId);
  EXPECT_TRUE(platform::IsProgIdRegistered(platform::kXdocProgId));
  // A key beside the program itself does not count there.
  fs::create_directories(t.prefix / "bin/HKEY_CLASSES_ROOT" / platform::kWordProgId);
  EXPECT_FALSE(platform::IsProgIdRegistered(platform::kWordProgId));
}

// The user's folders of an installed tree, from the environment; an installed
// tree is never written even when its folder could be (root, a prefix in the
// home folder).
TEST(UserFolders, InstalledTreeUsesTheXdgFolders) {
  struct Case {
    const char* what;
    std::optional<std::string> config, cache;
    std::string wantConfig, wantCache;  // relative to the scratch root
  };
  const Case cases[] = {
      {"defaults", std::nullopt, std::nullopt, "home/.config/zenbrix", "home/.cache/zenbrix/Tempfol"},
      {"both set", "@/cfg", "@/cch", "cfg/zenbrix", "cch/zenbrix/Tempfol"},
      {"empty values", "", "", "home/.config/zenbrix", "home/.cache/zenbrix/Tempfol"},
      {"relative values are ignored", "cfg", "cch", "home/.config/zenbrix", "home/.cache/zenbrix/Tempfol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstalledTree t;
    auto expand = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
      if (v && v->starts_with("@")) return t.root.path().string() + v->substr(1);
      return v;
    };
    EnvVar config("XDG_CONFIG_HOME", expand(c.config));
    EnvVar cache("XDG_CACHE_HOME", expand(c.cache));
    const platform::UserFolders f = platform::userFolders();
    EXPECT_FALSE(f.besideProgram);
    EXPECT_EQ(f.settings.path, t.root / c.wantConfig);
    EXPECT_EQ(f.cache.path, t.root / c.wantCache);
    EXPECT_EQ(platform::settingsFile(".sls"), t.root / c.wantConfig / "zenbrix.sls");
    EXPECT_EQ(extract::cacheDir(), t.root / c.wantCache);
  }
}

TEST(UserFolders, FoldersAreMadePrivateAndOnlyBelowAnExistingParent) {
  InstalledTree t;
  extract::createCacheDir();
  platform::makeUserFolder(platform::userFolders().settings, false);
  for (const char* p :
       {"home/.cache", "home/.cache/zenbrix", "home/.cache/zenbrix/Tempfol", "home/.config", "home/.config/zenbrix"}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(fs::is_directory(t.root / p));
    EXPECT_EQ(modeOf(t.root / p), 0700u);
  }

  // A home folder that does not exist is said so, and is not made.
  EnvVar gone("HOME", (t.root / "nohome").string());
  const std::string e = errorOf([] { extract::createCacheDir(); });
  EXPECT_THAT(e, HasSubstr((t.root / "nohome/.cache/zenbrix/Tempfol").string() + " に書き込めません"));
  EXPECT_THAT(e, HasSubstr((t.root / "nohome").string() + " がありません"));
  EXPECT_FALSE(fs::exists(t.root / "nohome"));

  // An XDG folder that is a file.
  writeFile(t.root / "afile", "x");
  EnvVar config("XDG_CONFIG_HOME", (t.root / "afile").string());
  EXPECT_THAT(errorOf([] { platform::makeUserFolder(platform::userFolders().settings, false); }),
              HasSubstr("はフォルダではありません"));
}

// A cache folder that is a symbolic link to somewhere else is not written
// through: not at start-up, not by a search, not by "全削除".
TEST(UserFolders, CacheFolderThatIsASymbolicLinkIsRefused) {
  for (const char* linked : {"home/.cache/zenbrix/Tempfol", "home/.cache/zenbrix"}) {
    SCOPED_TRACE(linked);
    InstalledTree t;
    TempDir elsewhere;
    writeFile(elsewhere / "keep.txt", "not the cache's");
    fs::create_directories((t.root / linked).parent_path());
    fs::create_directory_symlink(elsewhere.path(), t.root / linked);
    const std::string e = errorOf([] { extract::createCacheDir(); });
    EXPECT_THAT(e, HasSubstr("シンボリックリンク"));
    EXPECT_THAT(e, HasSubstr(extract::cacheDir().string() + " に書き込めません"));
    EXPECT_EQ(readFile(elsewhere / "keep.txt"), "not the cache's");
  }
  // A cache folder named on purpose (zenbrix-grep --cache) is the user's choice.
  TempDir elsewhere;
  TempDir links;
  fs::create_directory_symlink(elsewhere.path(), links / "cache");
  extract::setCacheDir(links / "cache");
  EXPECT_NO_THROW(extract::createCacheDir());
  extract::setCacheDir({});
}

// "全削除" of the options dialog empties the cache folder, but never the folder
// a symbolic link in its place points to.
TEST(UserFolders, DeleteAllDoesNotFollowACacheFolderThatIsALink) {
  InstalledTree t;
  TempDir elsewhere;
  writeFile(elsewhere / "precious.txt", "mine");
  fs::create_directories(t.home / ".cache/zenbrix");
  fs::create_directory_symlink(elsewhere.path(), t.home / ".cache/zenbrix/Tempfol");
  app::Options options;
  search::TFindFile walk;
  QComboBox sbox, fbox;
  QToolButton subfolyes;
  platform::FakeUiServices ui;
  dialogs::OptionsTarget target;
  target.options = &options;
  target.walk = &walk;
  target.sbox = &sbox;
  target.fbox = &fbox;
  target.subfolyes = &subfolyes;
  target.cacheFolder = extract::cacheDir();
  target.ui = &ui;
  dialogs::Tjikankasegi dlg(std::move(target));
  dlg.Button3->click();
  EXPECT_EQ(readFile(elsewhere / "precious.txt"), "mine");
  ASSERT_EQ(ui.messages.size(), 1);
  EXPECT_TRUE(ui.messages[0].contains("シンボリックリンク"));
}

// The window from an installed tree: settings and histories go to the XDG
// config folder, cache files to the XDG cache folder, and nothing to the tree.
TEST(UserFiles, WindowOfAnInstalledTreeKeepsItsFilesInTheXdgFolders) {
  InstalledTree t;
  TempDir docs;
  writeFile(docs / "memo.txt", "ここに検索語がある");
  platform::FakeUiServices ui;
  platform::FakeShell shell;
  {
    app::Twgmain w(app::Services{&ui, &shell, false});
    w.sbox->setEditText("検索語");
    w.fbox->setEditText(QString::fromStdString(docs.path().string()));
    w.newSearch();
    ASSERT_NE(w.activeList(), nullptr);
    EXPECT_EQ(w.activeList()->count(), 1);
    w.close();
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join("\n").toStdString();
  const fs::path config = t.home / ".config/zenbrix";
  EXPECT_THAT(readFile(config / "zenbrix.ini"), HasSubstr("SettingsVersion=1"));
  EXPECT_THAT(readFile(config / "zenbrix.sls"), HasSubstr("検索語"));
  EXPECT_THAT(readFile(config / "zenbrix.fls"), HasSubstr(docs.path().string()));
  EXPECT_TRUE(
      fs::exists(t.home / ".cache/zenbrix/Tempfol" / extract::CacheFileName(docs.path().string() + "/", "memo.txt")));
  std::vector<fs::path> inTree;
  for (const auto& e : fs::recursive_directory_iterator(t.prefix)) inTree.push_back(e.path());
  std::sort(inTree.begin(), inTree.end());
  EXPECT_EQ(inTree, (std::vector<fs::path>{t.prefix / "bin", t.prefix / "lib", t.prefix / "lib/zenbrix"}))
      << "nothing is written into the installed tree";
}

// Without a cache folder the user hears it once at start-up and once per
// search, naming the folder, instead of a count of unreadable documents.
TEST(UserFiles, NoCacheFolderIsToldOnceAtStartUpAndAtEachSearch) {
  InstalledTree t;
  EnvVar gone("HOME", (t.root / "nohome").string());
  TempDir docs;
  writeFile(docs / "a.txt", "検索語");
  writeFile(docs / "b.txt", "検索語");
  platform::FakeUiServices ui;
  platform::FakeShell shell;
  app::Twgmain w(app::Services{&ui, &shell, false});
  QCoreApplication::processEvents();
  const QString folder = QString::fromStdString((t.root / "nohome/.cache/zenbrix/Tempfol").string());
  ASSERT_EQ(ui.messages.size(), 2) << ui.messages.join("\n").toStdString();  // settings, cache
  EXPECT_TRUE(ui.messages[0].contains("設定と履歴は保存されません"));
  EXPECT_TRUE(ui.messages[1].contains(folder + " に書き込めません"));
  ui.messages.clear();
  w.sbox->setEditText("検索語");
  w.fbox->setEditText(QString::fromStdString(docs.path().string()));
  for (int search = 1; search <= 2; ++search) {
    w.newSearch();
    ASSERT_EQ(ui.messages.size(), search);
    EXPECT_TRUE(ui.messages.last().startsWith(folder + " に書き込めません"));
    EXPECT_FALSE(ui.messages.last().contains("読み込めませんでした"));
  }
  EXPECT_EQ(w.activeList()->count(), 0);
  // Closing tells once that the settings could not be saved, and makes no home.
  ui.messages.clear();
  w.close();
  ASSERT_EQ(ui.messages.size(), 1) << ui.messages.join("\n").toStdString();
  EXPECT_TRUE(ui.messages[0].contains("設定と履歴は保存されません"));
  EXPECT_FALSE(fs::exists(t.root / "nohome"));
}

// A settings file that a newer version wrote is read for the keys this one
// knows, the user is told, and it is left byte for byte as it was.
TEST(UserFiles, SettingsOfANewerVersionAreReadAndLeftAlone) {
  InstalledTree t;
  const fs::path ini = t.home / ".config/zenbrix/zenbrix.ini";
  const std::string newer = "[Zenbrix]\nSettingsVersion=7\n[Search]\nCasesense=0\nRegtype=2\n[Future]\nthing=kept\n";
  writeFile(ini, newer);
  platform::FakeUiServices ui;
  platform::FakeShell shell;
  {
    app::Twgmain w(app::Services{&ui, &shell, false});
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.options.Casesense);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].contains("新しい版")) << ui.messages[0].toStdString();
    w.sbox->addItem("kw");
    w.close();
  }
  EXPECT_EQ(readFile(ini), newer);
  EXPECT_THAT(readFile(t.home / ".config/zenbrix/zenbrix.sls"), HasSubstr("kw")) << "the histories are still saved";
}
