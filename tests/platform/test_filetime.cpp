// File times, date values and the in-use test.
#include "platform/filetime.h"
#include "support/testutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <future>

using namespace zen::platform;
using zen::test::TempDir;
using zen::test::writeFile;

namespace {

using zen::test::ScopedTimeZone;

std::string show(DateValue d) {
  return formatDate("yyyy-mm-dd hh:nn:ss", d) + "." + std::to_string(decodeDate(d).millisecond);
}

TEST(FileTimeToDate, ZeroAndKnownInstants) {
  ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(FileTimeToDate(0), 0.0);
  EXPECT_EQ(formatDate("yy/mm/dd hh:nn", FileTimeToDate(0)), "99/12/30 00:00");
  // Each instant takes the offset in force at that instant, not today's.
  EXPECT_EQ(show(FileTimeToDate(fileTimeFromUnix(1625140800, 250'000'000))), "2021-07-01 14:00:00.250");
  EXPECT_EQ(show(FileTimeToDate(fileTimeFromUnix(1609502400, 0))), "2021-01-01 13:00:00.0");
  // 1601-01-01 00:00:00.0000001 UTC, the smallest non-zero file time.
  EXPECT_EQ(formatDate("yyyy-mm-dd", FileTimeToDate(1)), "1601-01-01");

  ScopedTimeZone jst("JST-9");
  EXPECT_EQ(FileTimeToDate(fileTimeFromUnix(0, 0)), kUnixEpochDate + 9.0 / 24);
}

TEST(DateValue, EncodesDecodesAndFormats) {
  EXPECT_EQ(encodeDate(1970, 1, 1), kUnixEpochDate);
  EXPECT_EQ(encodeDate(1899, 12, 30, 12), 0.5);
  EXPECT_EQ(encodeDate(1899, 12, 29, 6), -1.25);  // before the epoch the time adds to the magnitude
  auto f = decodeDate(-1.25);
  EXPECT_EQ((std::vector<int>{f.year, f.month, f.day, f.hour}), (std::vector<int>{1899, 12, 29, 6}));
  f = decodeDate(encodeDate(2000, 2, 29, 23, 59, 59, 999));
  EXPECT_EQ((std::vector<int>{f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond}),
            (std::vector<int>{2000, 2, 29, 23, 59, 59, 999}));

  const DateValue d = encodeDate(2009, 7, 4, 8, 5, 3);
  struct Case {
    const char* pattern;
    const char* want;
  } cases[] = {
      {"yy/mm/dd hh:nn", "09/07/04 08:05"},
      {"yyyy-mm-dd hh:nn:ss", "2009-07-04 08:05:03"},
      {"YYYY年MM月DD日", "2009年07月04日"},
      {"y m d [x]", "y m d [x]"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDate(c.pattern, d), c.want) << c.pattern;
}

TEST(ReadDirEntry, TimesSizeAndKind) {
  TempDir dir;
  auto file = dir / "a.txt";
  writeFile(file, "12345");
  struct timespec times[2] = {{1000000000, 0}, {1609502400, 500'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  DirEntry e;
  ASSERT_TRUE(readDirEntry(file, e));
  EXPECT_EQ(e.name, "a.txt");
  EXPECT_FALSE(e.isDirectory);
  EXPECT_EQ(e.size, 5u);
  EXPECT_EQ(e.lastWriteTime, fileTimeFromUnix(1609502400, 500'000'000));
  EXPECT_EQ(e.lastAccessTime, fileTimeFromUnix(1000000000, 0));
  EXPECT_NE(e.creationTime, 0u);  // birth time, or the write time where there is none

  DirEntry d;
  ASSERT_TRUE(readDirEntry(dir.path(), d));
  EXPECT_TRUE(d.isDirectory);
  EXPECT_EQ(d.size, 0u);
  EXPECT_FALSE(readDirEntry(dir / "missing", d));
}

TEST(FileInUse, MissingFoldersAndWriteLockedFilesAreInUse) {
  TempDir dir;
  auto file = dir / "doc.doc";
  writeFile(file, "x");
  EXPECT_FALSE(FileInUse(file));
  EXPECT_TRUE(FileInUse(dir / "gone.doc"));
  EXPECT_TRUE(FileInUse(dir.path()));

  // Another process writes the file under a lock.
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open(file.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    char c = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 'L' : 'E';
    (void)!::write(toParent[1], &c, 1);
    (void)!::read(toChild[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  EXPECT_EQ(c, 'L');
  EXPECT_TRUE(FileInUse(file));
  (void)!::write(toChild[1], "x", 1);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(FileInUse(file));
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

}  // namespace

// A FIFO put where a document was is answered at once, not after a writer
// turns up.
TEST(FileInUse, AFifoIsAnsweredWithoutWaitingForAWriter) {
  TempDir dir;
  const auto fifo = dir / "report.doc";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto asking = std::async(std::launch::async, [&] { return FileInUse(fifo); });
  if (asking.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    FAIL() << "FileInUse waited for a writer";
  }
  asking.get();
}
