#include "platform/paths.h"

#include "platform/errors.h"
#include "platform/library.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

namespace zen::platform {
namespace fs = std::filesystem;

namespace {
std::mutex gMutex;
fs::path gProgramFile;

constexpr const char* kAppFolder = "zenbrix";
constexpr const char* kCacheFolder = "Tempfol";

// An environment value that names an absolute folder, or nothing.
fs::path absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v || v[0] != '/') return {};
  return fs::path(v);
}

// HOME, or the home folder of the user's account when HOME is not set. A HOME
// that is set is taken as it is, even when it does not exist: the folder
// creation then says so instead of writing elsewhere.
fs::path homeDir() {
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return {};
}

fs::path xdgBase(const char* variable, const char* underHome) {
  fs::path base = absoluteEnv(variable);
  if (!base.empty()) return base.lexically_normal();
  fs::path home = homeDir();
  if (home.empty()) return fs::path("/nonexistent") / underHome;
  return (home / underHome).lexically_normal();
}

[[noreturn]] void cannotWrite(const fs::path& folder, const std::string& why) {
  throw Error(folder.string() + " に書き込めません (" + why + ")");
}

std::string reason(int err) { return std::generic_category().message(err); }

// Makes one folder with mode 0700 unless it is there; checks what is there.
void makeOne(const fs::path& dir, const fs::path& target, bool refuseSymlink) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      if (refuseSymlink) cannotWrite(target, dir.string() + " はシンボリックリンクです");
      if (::stat(dir.c_str(), &st) != 0) cannotWrite(target, dir.string() + ": " + reason(errno));
    }
    if (!S_ISDIR(st.st_mode)) cannotWrite(target, dir.string() + " はフォルダではありません");
    return;
  }
  if (errno != ENOENT) cannotWrite(target, dir.string() + ": " + reason(errno));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) cannotWrite(target, dir.string() + ": " + reason(errno));
  // The umask may have taken bits away; 0700 is what is wanted.
  ::chmod(dir.c_str(), 0700);
}

}  // namespace

fs::path programFile() {
  std::lock_guard lock(gMutex);
  if (gProgramFile.empty()) {
    std::error_code ec;
    gProgramFile = fs::read_symlink("/proc/self/exe", ec);
    if (ec) gProgramFile = fs::current_path() / "zenbrix";
  }
  return gProgramFile;
}

void setProgramFile(const fs::path& file) {
  std::lock_guard lock(gMutex);
  gProgramFile = file;
}

fs::path programFileWithExtension(const char* ext) {
  fs::path p = programFile();
  p.replace_extension(ext);
  return p;
}

bool installedLayout() {
  const fs::path dir = programDir();
  if (dir.filename() != "bin") return false;
  std::error_code ec;
  return fs::is_directory(dir.parent_path() / "lib" / kAppFolder, ec);
}

fs::path privateDir() {
  const fs::path dir = programDir();
  if (installedLayout()) return dir.parent_path() / "lib" / kAppFolder;
  return dir;
}

UserFolders userFolders() {
  UserFolders f;
  const fs::path dir = programDir();
  // An installed tree is never written, even by a user who could (root, or a
  // prefix in the home folder); a build folder or a portable copy keeps its
  // files beside the program as long as it can.
  if (!installedLayout() && ::access(dir.c_str(), W_OK | X_OK) == 0) {
    f.besideProgram = true;
    f.settings = {dir, dir};
    f.cache = {dir, dir / kCacheFolder};
    return f;
  }
  const fs::path config = xdgBase("XDG_CONFIG_HOME", ".config");
  const fs::path cache = xdgBase("XDG_CACHE_HOME", ".cache");
  f.settings = {config, config / kAppFolder};
  f.cache = {cache, cache / kAppFolder / kCacheFolder};
  return f;
}

fs::path settingsFile(const char* ext) {
  fs::path name = programFile().filename();
  name.replace_extension(ext);
  return userFolders().settings.path / name;
}

void makeUserFolder(const UserFolder& folder, bool refuseSymlink) {
  const fs::path& target = folder.path;
  // The base may be made (an XDG folder that does not exist yet) but not its
  // parent: a missing home folder is a fault to report, not a folder to make.
  struct stat st {};
  if (::stat(folder.base.c_str(), &st) != 0) {
    const fs::path parent = folder.base.parent_path();
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      cannotWrite(target, parent.string() + " がありません");
    makeOne(folder.base, target, false);
  } else if (!S_ISDIR(st.st_mode)) {
    cannotWrite(target, folder.base.string() + " はフォルダではありません");
  }
  fs::path dir = folder.base;
  for (const fs::path& part : target.lexically_relative(folder.base)) {
    if (part.empty() || part == ".") continue;
    dir /= part;
    makeOne(dir, target, refuseSymlink);
  }
  if (::access(target.c_str(), W_OK | X_OK) != 0) cannotWrite(target, reason(errno));
}

fs::path componentFile(const std::string& name) { return privateDir() / (name + ".so"); }

}  // namespace zen::platform
