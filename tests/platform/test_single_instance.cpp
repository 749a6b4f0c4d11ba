// The single-instance guard and the per-user runtime folder.
#include "platform/single_instance.h"
#include "support/testutil.h"
#include "tools/scratch_runtime.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <csignal>
#include <optional>

using namespace zen::platform;
using zen::test::ScratchRuntime;
using zen::test::TempDir;

namespace {

mode_t modeOf(const std::filesystem::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(UserRuntimeDir, PrivateFolderOfThisUserOnly) {
  ScratchRuntime runtime;
  EXPECT_EQ(userRuntimeDir(), runtime.zenbrixDir().string());
  EXPECT_EQ(modeOf(runtime.zenbrixDir()), 0700u);

  // A folder opened to others is closed again.
  ::chmod(runtime.zenbrixDir().c_str(), 0755);
  EXPECT_EQ(userRuntimeDir(), runtime.zenbrixDir().string());
  EXPECT_EQ(modeOf(runtime.zenbrixDir()), 0700u);

  // A symbolic link in its place is refused: the fallback in the temporary
  // folder is used.
  TempDir tmp;
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  const std::string fallback = (tmp.path() / ("zenbrix-" + std::to_string(::getuid()))).string();
  std::filesystem::remove_all(runtime.zenbrixDir());
  TempDir elsewhere;
  std::filesystem::create_directory_symlink(elsewhere.path(), runtime.zenbrixDir());
  EXPECT_EQ(userRuntimeDir(), fallback);

  // So is a folder that belongs to someone else (only root can set that up).
  std::filesystem::remove(runtime.zenbrixDir());
  std::filesystem::create_directory(runtime.zenbrixDir());
  if (::chown(runtime.zenbrixDir().c_str(), 65534, 65534) == 0) {
    EXPECT_EQ(userRuntimeDir(), fallback);
  }
  ::unsetenv("TMPDIR");
}

TEST(UserRuntimeDir, WithoutARuntimeFolderAPrivateFolderOfTheUserIsUsed) {
  ScratchRuntime runtime;
  TempDir tmp;
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  const std::filesystem::path fallback = tmp.path() / ("zenbrix-" + std::to_string(::getuid()));
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    if (value)
      ::setenv("XDG_RUNTIME_DIR", value, 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(userRuntimeDir(), fallback.string()) << (value ? value : "unset");
    EXPECT_EQ(modeOf(fallback), 0700u);
  }
  // The lock works there: a second instance is refused.
  {
    SingleInstanceGuard first("Zenbrix");
    EXPECT_TRUE(first.acquired());
    EXPECT_FALSE(SingleInstanceGuard("Zenbrix").acquired());
    EXPECT_TRUE(std::filesystem::exists(fallback / "Zenbrix.lock"));
  }
  // In the shared temporary folder, a folder that others could ever reach is
  // refused rather than repaired, and so is a symbolic link in its place.
  ::chmod(fallback.c_str(), 0755);
  EXPECT_EQ(userRuntimeDir(), "");
  EXPECT_EQ(modeOf(fallback), 0755u);
  std::filesystem::remove_all(fallback);
  TempDir elsewhere;
  std::filesystem::create_directory_symlink(elsewhere.path(), fallback);
  EXPECT_EQ(userRuntimeDir(), "");
  ::unsetenv("TMPDIR");
}

TEST(SingleInstanceGuard, SecondHolderIsRefusedUntilTheFirstIsGone) {
  ScratchRuntime runtime;
  std::optional<SingleInstanceGuard> first(std::in_place, "Zenbrix");
  EXPECT_TRUE(first->acquired());
  EXPECT_TRUE(std::filesystem::exists(runtime.zenbrixDir() / "Zenbrix.lock"));
  {
    SingleInstanceGuard second("Zenbrix");
    EXPECT_FALSE(second.acquired());
    SingleInstanceGuard other("Other");
    EXPECT_TRUE(other.acquired());
  }
  first.reset();
  SingleInstanceGuard third("Zenbrix");
  EXPECT_TRUE(third.acquired());
}

TEST(SingleInstanceGuard, LockOfADeadProcessIsFree) {
  ScratchRuntime runtime;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SingleInstanceGuard held("Zenbrix");
    char c = held.acquired() ? 'A' : 'R';
    (void)!::write(ready[1], &c, 1);
    ::pause();  // killed below, without any clean-up of its own
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'A');
  EXPECT_FALSE(SingleInstanceGuard("Zenbrix").acquired());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(SingleInstanceGuard("Zenbrix").acquired());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(SingleInstanceGuard, NoLockFileMeansGoOn) {
  ScratchRuntime runtime;
  EXPECT_TRUE(SingleInstanceGuard("bad/name").acquired());
  EXPECT_FALSE(std::filesystem::exists(runtime.zenbrixDir() / "bad"));
}

}  // namespace
