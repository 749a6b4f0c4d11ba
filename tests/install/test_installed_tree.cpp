// The installed tree as a user meets it: `cmake --install` into a scratch
// prefix that is then made read-only, and the programs run from there by an
// ordinary user (the tests drop to "nobody" when they run as root). The search
// finds a text file, a Word 2007 file and a PDF; the cache and the settings
// folder land in the user's XDG folders; a missing home folder or a read-only
// XDG folder gives a clear message and exit status 2.
#include "fixtures/ooxml/zipfixture.h"
#include "fixtures/pdf/makepdf.h"
#include "support/testutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;
using namespace zen;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr uid_t kNobody = 65534;

bool asRoot() { return ::geteuid() == 0; }

// Everything below `p`, as relative paths with their modes, to see that a run
// changed nothing.
std::set<std::string> listing(const fs::path& p) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(p)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    out.insert(e.path().lexically_relative(p).string() + " " + std::to_string(st.st_mode) + " " +
               std::to_string(st.st_size));
  }
  return out;
}

void chownTree(const fs::path& p) {
  if (!asRoot()) return;
  [[maybe_unused]] int r = ::chown(p.c_str(), kNobody, kNobody);
  for (const auto& e : fs::recursive_directory_iterator(p)) r = ::lchown(e.path().c_str(), kNobody, kNobody);
}

struct Result {
  int exitCode = -1;
  std::string out, err;
};

// Runs `program` as the ordinary user with exactly `env`.
QProcess* start(const fs::path& program, const QStringList& args, const QProcessEnvironment& env) {
  auto* p = new QProcess;
  p->setProcessEnvironment(env);
  p->setChildProcessModifier([] {
    if (!asRoot()) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
  });
  p->start(QString::fromStdString(program.string()), args);
  return p;
}

Result run(const fs::path& program, const QStringList& args, const QProcessEnvironment& env) {
  std::unique_ptr<QProcess> p(start(program, args, env));
  EXPECT_TRUE(p->waitForFinished(60000));
  return {p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1, p->readAllStandardOutput().toStdString(),
          p->readAllStandardError().toStdString()};
}

// One scratch tree per test: prefix (installed, then read-only), the user's home
// and run-time folders, and the documents.
struct Installed {
  test::TempDir scratch;
  fs::path prefix = scratch / "prefix";
  fs::path user = scratch / "user";
  fs::path home = user / "home";
  fs::path docs = user / "docs";

  Installed() {
    fs::permissions(scratch.path(), fs::perms(0755));
    const char* bin = std::getenv("ZEN_BIN_DIR");
    if (!bin) throw std::runtime_error("ZEN_BIN_DIR is not set");
    const fs::path build = fs::path(bin).parent_path();
    QProcess install;
    install.start("cmake", {"--install", QString::fromStdString(build.string()), "--prefix",
                            QString::fromStdString(prefix.string())});
    if (!install.waitForFinished(120000) || install.exitCode() != 0)
      throw std::runtime_error("cmake --install failed: " + install.readAllStandardError().toStdString());
    // Read-only for everyone.
    for (const auto& e : fs::recursive_directory_iterator(prefix))
      if (!e.is_symlink())
        fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(prefix, fs::perms::owner_write, fs::perm_options::remove);

    fs::create_directories(home);
    fs::create_directories(user / "run");
    fs::permissions(user / "run", fs::perms::owner_all);
    test::writeFile(docs / "memo.txt", "会議の検索語について\n");
    writeDocx(docs / "report.docx", "報告書の検索語です");
    test::pdf::Spec spec;
    spec.cidFont = true;
    spec.pages = {{"表紙"}, {"PDF の検索語"}};
    test::writeFile(docs / "slides.pdf", test::pdf::make(spec));
    test::writeFile(docs / "other.txt", "関係のない文\n");
    chownTree(user);
  }
  ~Installed() {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(prefix, ec))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::permissions(prefix, fs::perms::owner_write, fs::perm_options::add, ec);
  }

  static void writeDocx(const fs::path& file, const std::string& text) {
    const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    std::vector<test::zipfix::Entry> entries = {
        test::zipfix::deflated(
            "[Content_Types].xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"),
        test::zipfix::deflated("_rels/.rels",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                               "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"),
        test::zipfix::deflated("word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"" +
                                                        w + "\"><w:body><w:p><w:r><w:t>" + text +
                                                        "</w:t></w:r></w:p></w:body></w:document>"),
    };
    test::writeFile(file, test::zipfix::zip(entries));
  }

  // The environment of a login without any XDG folder set.
  QProcessEnvironment env() const {
    QProcessEnvironment e;
    e.insert("PATH", "/usr/bin:/bin");
    e.insert("LANG", "C.UTF-8");
    e.insert("HOME", QString::fromStdString(home.string()));
    e.insert("XDG_RUNTIME_DIR", QString::fromStdString((user / "run").string()));
    // The sanitizer build's settings reach its programs too.
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (own.contains(v)) e.insert(v, own.value(v));
    return e;
  }
  QStringList grepArgs() const { return {"検索語", QString::fromStdString(docs.string())}; }
};

unsigned modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(InstalledTree, SearchesFromAReadOnlyPrefixAsAnOrdinaryUser) {
  Installed t;
  const auto before = listing(t.prefix);
  const Result r = run(t.prefix / "bin/zenbrix-grep", t.grepArgs(), t.env());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* file : {"\tmemo.txt\t", "\treport.docx\t", "\tslides.pdf\t"}) EXPECT_THAT(r.out, HasSubstr(file));
  EXPECT_THAT(r.out, Not(HasSubstr("other.txt")));
  EXPECT_THAT(r.err, Not(HasSubstr("warning")));

  const fs::path cache = t.home / ".cache/zenbrix/Tempfol";
  EXPECT_EQ(modeOf(t.home / ".cache/zenbrix"), 0700u);
  EXPECT_EQ(modeOf(cache), 0700u);
  int cached = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(cache)) ++cached;
  EXPECT_EQ(cached, 4) << "one text per examined document";
  EXPECT_EQ(listing(t.prefix), before) << "nothing is written into the installed tree";
}

// The window of the installed tree makes its settings folder and cache folder
// in the XDG folders at start-up.
TEST(InstalledTree, WindowStartsFromAReadOnlyPrefixAndMakesItsXdgFolders) {
  Installed t;
  const auto before = listing(t.prefix);
  QProcessEnvironment env = t.env();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((t.user / "cfg").string()));
  std::unique_ptr<QProcess> p(start(t.prefix / "bin/zenbrix", {}, env));
  ASSERT_TRUE(p->waitForStarted(10000));
  const fs::path settings = t.user / "cfg/zenbrix";
  const fs::path cache = t.home / ".cache/zenbrix/Tempfol";
  for (int i = 0; i < 600 && !(fs::is_directory(settings) && fs::is_directory(cache)); ++i) QThread::msleep(50);
  const bool running = p->state() == QProcess::Running;
  p->kill();
  p->waitForFinished(10000);
  ASSERT_TRUE(running) << p->readAllStandardError().toStdString();
  EXPECT_EQ(modeOf(settings), 0700u);
  EXPECT_EQ(modeOf(cache), 0700u);
  EXPECT_EQ(listing(t.prefix), before);
}

// Folders the user's files cannot go to: the message names the folder, the exit
// status is 2 and nothing is printed as a result.
TEST(InstalledTree, MissingHomeOrReadOnlyXdgFolderStopsWithAClearMessage) {
  Installed t;
  const fs::path readOnly = t.user / "readonly";
  fs::create_directories(readOnly);
  chownTree(readOnly);
  fs::permissions(readOnly, fs::perms(0555));
  struct Case {
    const char* what;
    const char* variable;
    fs::path value;
    fs::path named;  // the folder the message names
  };
  const Case cases[] = {
      {"home folder missing", "HOME", t.user / "gone", t.user / "gone/.cache/zenbrix/Tempfol"},
      {"read-only XDG cache folder", "XDG_CACHE_HOME", readOnly, readOnly / "zenbrix/Tempfol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcessEnvironment env = t.env();
    env.insert(c.variable, QString::fromStdString(c.value.string()));
    const Result r = run(t.prefix / "bin/zenbrix-grep", t.grepArgs(), env);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.named.string() + " に書き込めません"));
  }
  EXPECT_FALSE(fs::exists(t.user / "gone"));
  fs::permissions(readOnly, fs::perms(0755));
}
