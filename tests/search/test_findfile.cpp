// The folder walk on generated trees.
#include "search/findfile.h"

#include "extract/cache.h"
#include "search/pipeline.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace zen::search {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// Every call the walk makes, in order: "pump" or "<folder><name>".
struct Recorder {
  std::vector<std::string> events;
  std::vector<std::string> files;  // folder + name of each report
  // Counts OnPump calls. A pump comes once per listed entry, folders included, so tests compare
  // this with the number of names `readdir` gives.
  int pumps = 0;

  // Replaces both callbacks of the walk. A test that assigns OnFind afterwards, as the cancel test
  // does, loses the file recording but keeps the pump recording.
  void attach(TFindFile& walk) {
    walk.OnPump = [this] {
      ++pumps;
      events.push_back("pump");
    };
    // Each report is checked against its entry: the name must be the entry's own and never a
    // folder's, since folders are only entered or passed over. The cancel flag is left alone, so
    // the walk runs to its end.
    walk.OnFind = [this](const std::string& name, const std::string& folder, const platform::DirEntry& entry, bool&) {
      EXPECT_EQ(entry.name, name);
      EXPECT_FALSE(entry.isDirectory);
      files.push_back(folder + name);
      events.push_back(folder + name);
    };
  }
};

// Gives the entries in the order the system lists them, leaving out "." and "..". That order
// depends on the file system and is not alphabetical, so expected results are built from it rather
// than written out.
std::vector<std::string> readdirOrder(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// The default date filter, newer than 1970 by creation time, is turned off here so every file
// passes whatever its times.
TFindFile walkOf(const fs::path& folder) {
  TFindFile walk;
  walk.FolderName = folder.string();
  walk.CheckTimeIs = TimeCheck::tmNone;
  return walk;
}

TEST(FindFile, ReportsFilesInListingOrderWithOnePumpPerEntry) {
  TempDir dir;
  for (const char* name : {"k.txt", "b.doc", "zz", "a.pdf", "m.htm", "Q.TXT", "c.rtf", "x.y.z"})
    writeFile(dir / name, "x");
  fs::create_directory(dir / "folder");
  TFindFile walk = walkOf(dir.path());
  Recorder rec;
  rec.attach(walk);
  walk.Execute();

  // OnFind is called only for files, so the folder's own name is left out of the expected list.
  // Its entry still gets a pump.
  std::vector<std::string> expected;
  for (const std::string& name : readdirOrder(dir.path()))
    if (name != "folder") expected.push_back(dir.path().string() + "/" + name);
  EXPECT_EQ(rec.files, expected);
  // Nine is the eight files plus the entry for "folder".
  EXPECT_EQ(rec.pumps, 9);  // the folder entry is pumped too
  // The first event is a pump, so each entry is pumped before it is reported.
  EXPECT_EQ(rec.events.front(), "pump");
}

TEST(FindFile, PassesSizeAndTimesOfTheEntry) {
  TempDir dir;
  writeFile(dir / "a.txt", std::string(1234, 'x'));
  // `utimensat` takes the access time first, then the write time. The write time carries half a
  // second so the test can show nanoseconds survive into the FileTime.
  const timespec times[2] = {{1000000000, 0}, {1200000000, 500000000}};  // access, write
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "a.txt").c_str(), times, 0), 0);
  TFindFile walk = walkOf(dir.path());
  platform::DirEntry seen;
  walk.OnPump = [] {};
  walk.OnFind = [&](const std::string&, const std::string&, const platform::DirEntry& e, bool&) { seen = e; };
  walk.Execute();
  EXPECT_EQ(seen.name, "a.txt");
  EXPECT_EQ(seen.size, 1234u);
  EXPECT_EQ(seen.lastWriteTime, platform::fileTimeFromUnix(1200000000, 500000000));
  EXPECT_EQ(seen.lastAccessTime, platform::fileTimeFromUnix(1000000000, 0));
}

// The order a depth-first walk that enters each folder at once gives.
void expectedWalk(const fs::path& folder, bool sub, std::vector<std::string>& out) {
  // Each subfolder is walked where its entry appears in the listing, before the files listed after
  // it.
  for (const std::string& name : readdirOrder(folder)) {
    if (fs::is_directory(folder / name)) {
      // Only folders are skipped by a leading dot: ".profile" is still reported as a file.
      if (sub && name[0] != '.') expectedWalk(folder / name, sub, out);
    } else {
      out.push_back((folder / name).string());
    }
  }
}

TEST(FindFile, SubfoldersAreEnteredDepthFirstAtOnceExceptDotFolders) {
  TempDir dir;
  for (const char* file : {"r1.txt", "r2.txt", "r3.txt", "sub/s1.txt", "sub/s2.txt", "sub/deep/d1.txt", "other/o1.txt",
                           ".git/config.txt", "sub/.svn/entries.txt", ".profile"})
    writeFile(dir / file, "x");

  for (bool sub : {false, true}) {
    TFindFile walk = walkOf(dir.path());
    walk.IsFindSub = sub;
    Recorder rec;
    rec.attach(walk);
    walk.Execute();
    std::vector<std::string> expected;
    expectedWalk(dir.path(), sub, expected);
    EXPECT_EQ(rec.files, expected) << "subfolders " << sub;
    // Without subfolders: r1, r2, r3 and .profile. With them: s1, s2, d1 and o1 as well. The
    // contents of .git and .svn never count.
    EXPECT_EQ(rec.files.size(), sub ? 8u : 4u);
  }
}

// "*.doc" matches "Report.DOC" regardless of case, but not "x.docx". "*" adds only README, the one
// name without a dot. The trailing space in "*.jtw " is part of that mask, so it matches nothing.
TEST(FindFile, MasksFilterFilesAndAnEmptyListTakesEverything) {
  TempDir dir;
  for (const char* name : {"Report.DOC", "a.b.doc", "x.docx", "README", ".profile", "notes.txt", "memo.jtw"})
    writeFile(dir / name, "x");
  struct Case {
    std::vector<std::string> masks;
    std::vector<std::string> accepted;
  } cases[] = {
      {{"*.doc"}, {"Report.DOC", "a.b.doc"}},
      {{"*.doc", "*"}, {"README", "Report.DOC", "a.b.doc"}},
      {{"*.jtw "}, {}},
      {{}, {".profile", "README", "Report.DOC", "a.b.doc", "memo.jtw", "notes.txt", "x.docx"}},
  };
  for (const Case& c : cases) {
    TFindFile walk = walkOf(dir.path());
    walk.FileMask = c.masks;
    std::vector<std::string> names;
    walk.OnPump = [] {};
    walk.OnFind = [&](const std::string& name, const std::string&, const platform::DirEntry&, bool&) {
      names.push_back(name);
    };
    walk.Execute();
    // Sorted because these cases check which names pass, not their order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.accepted) << ::testing::PrintToString(c.masks);
  }
}

TEST(FindFile, DateFilterComparesTheChosenTimeStrictly) {
  TempDir dir;
  // write time, access time (Unix seconds)
  const std::pair<const char*, std::pair<time_t, time_t>> files[] = {
      {"old.txt", {946684800, 1577836800}},    // written 2000, read 2020
      {"new.txt", {1577836800, 946684800}},    // written 2020, read 2000
      {"edge.txt", {1262304000, 1262304000}},  // exactly the compared moment
  };
  for (const auto& [name, t] : files) {
    writeFile(dir / name, "x");
    // Access time comes first in the array, hence `t.second` before `t.first`.
    const timespec times[2] = {{t.second, 0}, {t.first, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
  }
  // The moment is turned into the DateValue unit that CheckedTime holds. edge.txt sits exactly on
  // it and so is neither newer nor older.
  const platform::DateValue moment = platform::FileTimeToDate(platform::fileTimeFromUnix(1262304000, 0));

  struct Case {
    TimeCheck check;
    TimeKind kind;
    platform::DateValue when;
    std::vector<std::string> accepted;
  } cases[] = {
      {TimeCheck::tmNone, TimeKind::tmLastWrite, moment, {"edge.txt", "new.txt", "old.txt"}},
      {TimeCheck::tmNewer, TimeKind::tmLastWrite, moment, {"new.txt"}},
      {TimeCheck::tmOlder, TimeKind::tmLastWrite, moment, {"old.txt"}},
      {TimeCheck::tmNewer, TimeKind::tmLastAccess, moment, {"old.txt"}},
      {TimeCheck::tmOlder, TimeKind::tmLastAccess, moment, {"new.txt"}},
      // Creation time cannot be set: the files were made just now.
      {TimeCheck::tmNewer, TimeKind::tmCreate, platform::kUnixEpochDate, {"edge.txt", "new.txt", "old.txt"}},
      {TimeCheck::tmOlder, TimeKind::tmCreate, platform::kUnixEpochDate, {}},
  };
  // Built by hand rather than with walkOf, because each case sets its own check, kind and time.
  for (const Case& c : cases) {
    TFindFile walk;
    walk.FolderName = dir.path().string();
    walk.CheckTimeIs = c.check;
    walk.CheckTimeKind = c.kind;
    walk.CheckedTime = c.when;
    std::vector<std::string> names;
    walk.OnPump = [] {};
    walk.OnFind = [&](const std::string& name, const std::string&, const platform::DirEntry&, bool&) {
      names.push_back(name);
    };
    walk.Execute();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.accepted) << static_cast<int>(c.check) << "/" << static_cast<int>(c.kind);
  }
}

TEST(FindFile, DefaultFilterAdmitsFilesCreatedAfter1970) {
  TFindFile walk;
  EXPECT_EQ(walk.CheckTimeIs, TimeCheck::tmNewer);
  EXPECT_EQ(walk.CheckTimeKind, TimeKind::tmCreate);
  EXPECT_EQ(walk.CheckedTime, platform::kUnixEpochDate);
  TempDir dir;
  writeFile(dir / "a.txt", "x");
  walk.FolderName = dir.path().string();
  int found = 0;
  walk.OnPump = [] {};
  walk.OnFind = [&](const std::string&, const std::string&, const platform::DirEntry&, bool&) { ++found; };
  walk.Execute();
  EXPECT_EQ(found, 1);
}

TEST(FindFile, CancelEndsEveryLevelAfterTheNextPump) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeFile(dir / name, "x");
  TFindFile walk = walkOf(dir.path());
  Recorder rec;
  rec.attach(walk);
  // This replaces the Recorder's OnFind, so events still get "pump" from the pump callback. The
  // first report sets the cancel flag.
  walk.OnFind = [&](const std::string& name, const std::string& folder, const platform::DirEntry&, bool& cancel) {
    rec.events.push_back(folder + name);
    cancel = true;
  };
  walk.Execute();
  ASSERT_EQ(rec.events.size(), 3u);
  EXPECT_EQ(rec.events[0], "pump");
  EXPECT_NE(rec.events[1], "pump");
  // After the cancelling report, one more pump runs for the next entry before the flag is read.
  // That gives exactly three events.
  EXPECT_EQ(rec.events[2], "pump");  // the next entry is pumped, then the flag ends the walk
  EXPECT_TRUE(walk.Cancel);

  // Cancelled deep in a subfolder: nothing more anywhere. The next walk starts afresh.
  TempDir tree;
  for (const char* name : {"s/t/u/deep.txt", "s/t/u/deeper.txt", "s/t/x.txt", "s/y.txt", "z1.txt", "z2.txt"})
    writeFile(tree / name, "x");
  TFindFile deep = walkOf(tree.path());
  deep.IsFindSub = true;
  int reported = 0;
  deep.OnPump = [] {};
  deep.OnFind = [&](const std::string&, const std::string&, const platform::DirEntry&, bool& cancel) {
    ++reported;
    cancel = true;
  };
  deep.Execute();
  // The cancel set in s/t/u reaches every enclosing level: nothing more is reported.
  EXPECT_EQ(reported, 1);
  // A second Execute clears the Cancel left set by the first and reports the first file again.
  deep.Execute();
  EXPECT_EQ(reported, 2);
}

TEST(FindFile, PumpRunsBeforeTheCancelFlagIsRead) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt"}) writeFile(dir / name, "x");
  TFindFile walk = walkOf(dir.path());
  int found = 0;
  // Setting Cancel inside the pump stops the walk before the entry just pumped is reported. So
  // Execute clears the flag before its first pump, not after.
  walk.OnPump = [&] { walk.Cancel = true; };  // the stop button pressed while pumping
  walk.OnFind = [&](const std::string&, const std::string&, const platform::DirEntry&, bool&) { ++found; };
  walk.Execute();
  EXPECT_EQ(found, 0);
}

TEST(FindFile, AMissingFolderOrAFileGivesNothing) {
  TempDir dir;
  writeFile(dir / "b.txt", "x");
  for (const fs::path& folder : {dir / "missing", dir / "b.txt"}) {
    TFindFile walk = walkOf(folder);
    Recorder rec;
    rec.attach(walk);
    walk.Execute();
    // No pump at all: nothing is listed when the path is missing or names a file.
    EXPECT_EQ(rec.pumps, 0) << folder;
    EXPECT_TRUE(rec.files.empty()) << folder;
  }
}

TEST(FindFile, AnUnreadableSubfolderIsPassedOver) {
  TempDir dir;
  writeFile(dir / "locked/a.txt", "x");
  writeFile(dir / "open/b.txt", "x");
  fs::permissions(dir / "locked", fs::perms::none);
  // Root ignores folder permissions. The check runs before the walk, so the test can skip where
  // the lock has no effect.
  const bool enforced = access((dir / "locked").c_str(), R_OK) != 0;
  TFindFile walk = walkOf(dir.path());
  walk.IsFindSub = true;
  Recorder rec;
  rec.attach(walk);
  walk.Execute();
  // Permissions are restored before GTEST_SKIP can return, so the temporary folder can still be
  // removed afterwards.
  fs::permissions(dir / "locked", fs::perms::owner_all);
  if (!enforced) GTEST_SKIP() << "folder permissions do not bind this user (root)";
  EXPECT_EQ(rec.files, std::vector<std::string>{(dir / "open/b.txt").string()});
}

TEST(FindFile, EmptyFolderNameDoesNothing) {
  TFindFile walk;
  walk.Cancel = true;
  Recorder rec;
  rec.attach(walk);
  walk.Execute();
  EXPECT_EQ(rec.pumps, 0);
  // With no folder name, Execute returns before it would reset the flag preset here.
  EXPECT_TRUE(walk.Cancel);  // not even the flag is touched
}

TEST(FindFile, OneTrailingSeparatorIsDropped) {
  TempDir dir;
  writeFile(dir / "sub/a.txt", "x");
  const std::string base = (dir / "sub").string();
  struct Case {
    std::string folderName;
    std::string folder;
  } cases[] = {{base, base + "/"}, {base + "/", base + "/"}, {base + "//", base + "//"}};
  for (const Case& c : cases) {
    TFindFile walk;
    walk.FolderName = c.folderName;
    walk.CheckTimeIs = TimeCheck::tmNone;
    std::vector<std::string> folders;
    walk.OnPump = [] {};
    walk.OnFind = [&](const std::string&, const std::string& folder, const platform::DirEntry&, bool&) {
      folders.push_back(folder);
    };
    walk.Execute();
    EXPECT_EQ(folders, std::vector<std::string>{c.folder}) << c.folderName;
  }
}

TEST(FindFile, TheRootIsListedAsItself) {
  TFindFile walk;
  walk.FolderName = "/";
  walk.CheckTimeIs = TimeCheck::tmNone;
  Recorder rec;
  rec.attach(walk);
  walk.Execute();
  EXPECT_EQ(rec.pumps, static_cast<int>(readdirOrder("/").size()));
  // The root is passed as "/" on its own, so every path's last separator is its first character,
  // never "//".
  for (const std::string& file : rec.files) EXPECT_EQ(file.rfind('/'), 0u) << file;
}

TEST(FindFile, LinksToFoldersAreFollowedAndEachFolderIsWalkedOnce) {
  TempDir dir, outside;
  writeFile(dir / "real/a.txt", "x");
  writeFile(outside / "o.txt", "x");
  writeFile(outside / "deeper/d.txt", "x");
  fs::create_directory_symlink(dir.path(), dir / "real" / "loop");  // back up the tree
  fs::create_directory_symlink(dir / "real", dir / "alias");        // a second path inside
  fs::create_directory_symlink(outside.path(), dir / "out1");       // a folder outside
  fs::create_directory_symlink(outside.path(), dir / "out2");       // and a second link to it
  fs::create_directory_symlink(outside / "deeper", dir / "out3");   // a folder inside one walked already
  fs::create_directory_symlink(dir / "gone", dir / "dangling-dir");
  fs::create_symlink(dir / "real" / "a.txt", dir / "link.txt");
  fs::create_symlink(dir / "gone.txt", dir / "dangling.txt");
  // Neither dangling link nor the pipe should be reported. The check that each reported path
  // exists holds for every file below.
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);

  for (const bool sub : {true, false}) {
    SCOPED_TRACE(sub ? "with subfolders" : "without subfolders");
    TFindFile walk = walkOf(dir.path());
    walk.IsFindSub = sub;
    walk.FollowLinks = true;
    std::vector<std::string> files;
    walk.OnPump = [] {};
    walk.OnFind = [&](const std::string& name, const std::string& folder, const platform::DirEntry& entry, bool&) {
      files.push_back(name);
      // "x" is one byte: link.txt reports the size of a.txt, not the length of the link itself.
      EXPECT_EQ(entry.size, 1u);  // a link reports its target
      EXPECT_TRUE(fs::exists(folder + name)) << folder + name;
    };
    walk.Execute();
    std::sort(files.begin(), files.end());
    // Each folder once, whichever of its paths came first; link.txt is a file of its own.
    if (sub) {
      EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "d.txt", "link.txt", "o.txt"}));
    } else {
      // Without subfolders, a link to a file still counts as a file of this folder.
      EXPECT_EQ(files, (std::vector<std::string>{"link.txt"}));
    }
  }
  // Unless asked to, a walk stays in its folder: links to folders are passed over.
  TFindFile walk = walkOf(dir.path());
  walk.IsFindSub = true;
  std::vector<std::string> files;
  walk.OnPump = [] {};
  walk.OnFind = [&](const std::string& name, const std::string&, const platform::DirEntry&, bool&) {
    files.push_back(name);
  };
  walk.Execute();
  std::sort(files.begin(), files.end());
  // FollowLinks is not set here: every link to a folder is skipped, but link.txt is still
  // reported.
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "link.txt"}));
}

TEST(FindFile, AVeryDeepTreeIsWalkedToTheBottom) {
  // Deeper than the process may hold open folders at once (the limit is lowered
  // for the walk).
  TempDir dir;
  // 400 levels against at most 128 open descriptors. The walk reaches bottom.txt only if it does
  // not keep one descriptor open for every level it is inside.
  constexpr int kDepth = 400;
  std::vector<fs::path> levels{dir.path()};
  for (int i = 0; i < kDepth; ++i) {
    levels.push_back(levels.back() / "d");
    ASSERT_EQ(mkdir(levels.back().c_str(), 0700), 0) << i;
  }
  const fs::path deepest = levels.back();
  writeFile(deepest / "bottom.txt", "x");
  writeFile(dir / "top.txt", "x");
  TFindFile walk = walkOf(dir.path());
  walk.IsFindSub = true;
  std::vector<std::string> names;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Only the soft limit is lowered and the hard maximum is kept, so the old limit can be set back
  // after the walk.
  const rlimit lowered{std::min<rlim_t>(limit.rlim_cur, 128), limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  walk.OnPump = [] {};
  walk.OnFind = [&](const std::string& name, const std::string& folder, const platform::DirEntry&, bool&) {
    names.push_back(name);
    if (name == "bottom.txt") EXPECT_EQ(folder, deepest.string() + "/");
  };
  walk.Execute();
  setrlimit(RLIMIT_NOFILE, &limit);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bottom.txt", "top.txt"}));

  // Taken down by hand from the bottom: a recursive removal may run out of descriptors.
  fs::remove(deepest / "bottom.txt");
  // Removes from the deepest level up, stopping before `levels[0]`, the TempDir itself, which
  // cleans up after itself.
  for (auto it = levels.rbegin(); it + 1 != levels.rend(); ++it) rmdir(it->c_str());
}

// A tree whose deepest folder's path is longer than the system takes
// (PATH_MAX): made folder by folder with mkdirat.
fs::path makeLongPath(const fs::path& top, int levels) {
  // Each step creates and opens its name relative to the descriptor of the level above. No call
  // ever passes the whole path, which would be longer than the system takes.
  const std::string name(250, 'd');
  int dir = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  fs::path path = top;
  for (int i = 0; i < levels; ++i) {
    EXPECT_EQ(::mkdirat(dir, name.c_str(), 0700), 0);
    // The next level is opened before the current one is closed, so two descriptors are open at
    // most.
    const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(dir);
    dir = next;
    path /= name;
  }
  for (const char* file : {"deep.txt", "deep.pdf"}) {
    const int fd = ::openat(dir, file, O_WRONLY | O_CREAT, 0600);
    // The six bytes here are the size the walk tests expect for each file.
    EXPECT_EQ(::write(fd, "\x8C\x9F\x8D\xF5\r\n", 6), 6);  // 検索 in Shift_JIS
    ::close(fd);
  }
  ::close(dir);
  return path;
}

// Opens a descriptor chain down to the bottom, 21 descriptors for 20 levels, and deletes both
// files there. It then removes each folder through its parent's descriptor after closing the
// folder's own.
void removeLongPath(const fs::path& top, int levels) {
  const std::string name(250, 'd');
  std::vector<int> dirs{::open(top.c_str(), O_RDONLY | O_DIRECTORY)};
  for (int i = 0; i < levels; ++i) dirs.push_back(::openat(dirs.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
  for (const char* file : {"deep.txt", "deep.pdf"}) ::unlinkat(dirs.back(), file, 0);
  for (int i = levels; i > 0; --i) {
    ::close(dirs[i]);
    ::unlinkat(dirs[i - 1], name.c_str(), AT_REMOVEDIR);
  }
  ::close(dirs[0]);
}

TEST(FindFile, FoldersDeeperThanTheLongestPathAreWalked) {
  TempDir dir;
  constexpr int kLevels = 20;  // 20 names of 250 bytes: past 4,096 bytes
  const fs::path deep = makeLongPath(dir.path(), kLevels);
  // Confirms the tree really goes past PATH_MAX, so the test cannot pass on a short path.
  ASSERT_GT(deep.native().size(), static_cast<size_t>(PATH_MAX));
  TFindFile walk = walkOf(dir.path());
  walk.IsFindSub = true;
  std::vector<std::string> files;
  walk.OnPump = [] {};
  walk.OnFind = [&](const std::string& name, const std::string& folder, const platform::DirEntry& entry, bool&) {
    files.push_back(folder + name);
    EXPECT_EQ(entry.size, 6u);
    // A nonzero write time shows the entry's times were read even at this depth.
    EXPECT_NE(entry.lastWriteTime, 0u);
  };
  walk.Execute();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{(deep / "deep.pdf").string(), (deep / "deep.txt").string()}));
  removeLongPath(dir.path(), kLevels);
}

TEST(FindFile, ADocumentDeeperThanTheLongestPathIsReadOrReported) {
  test::ScratchProgram program;
  extract::createCacheDir();
  TempDir dir;
  constexpr int kLevels = 20;
  const fs::path deep = makeLongPath(dir.path(), kLevels);
  std::vector<std::string> rows;
  SearchPipeline::Hooks hooks;
  hooks.settings = [] {
    FileSettings s;
    // The keyword is the same Shift_JIS bytes `makeLongPath` wrote, so deep.txt has a hit on its
    // only line.
    s.keyword = "\x8C\x9F\x8D\xF5";
    return s;
  };
  hooks.addRow = [&](results::ResultRow row, const std::string& fullPath, bool) { rows.push_back(fullPath); };
  SearchPipeline pipeline(std::move(hooks));
  // `startRun` is called before any `handleFile`, once for the whole walk, and each file the walk
  // finds is then passed on.
  pipeline.startRun();
  TFindFile walk = walkOf(dir.path());
  walk.IsFindSub = true;
  walk.OnPump = [] {};
  walk.OnFind = [&](const std::string& name, const std::string& folder, const platform::DirEntry& entry, bool&) {
    pipeline.handleFile(name, folder, entry);
  };
  walk.Execute();
  // The text reader reads it; the PDF component, which opens by path, cannot:
  // that file is listed with the unreadable ones instead of giving nothing.
  EXPECT_EQ(rows, std::vector<std::string>{(deep / "deep.txt").string()});
  ASSERT_EQ(pipeline.failures().size(), 1u);
  // The failure entry carries the full path, longer than PATH_MAX, of the PDF that could not be
  // opened.
  EXPECT_EQ(pipeline.failures()[0].path, (deep / "deep.pdf").string());
  removeLongPath(dir.path(), kLevels);
}

}  // namespace
}  // namespace zen::search
