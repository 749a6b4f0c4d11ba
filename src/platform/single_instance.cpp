#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zen::platform {
namespace {

enum class LooseMode { Tighten, Refuse };

// Makes `dir` if needed and accepts it only when it is a real folder (not a
// symbolic link) owned by this user. A folder others can reach is closed
// again inside the private runtime folder (nobody else could have put
// anything there), and refused in a shared folder.
bool usablePrivateDir(const std::string& dir, LooseMode loose) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
  if (ok && (st.st_mode & 07777) != 0700)
    ok = loose == LooseMode::Tighten && (st.st_mode & 0700) == 0700 && ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::string userRuntimeDir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/') {
    std::string dir = std::string(xdg) + "/zenbrix";
    if (usablePrivateDir(dir, LooseMode::Tighten)) return dir;
  }
  // Without a runtime folder: a folder of this user's own in the temporary folder.
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string dir = base + "/zenbrix-" + std::to_string(::getuid());
  if (usablePrivateDir(dir, LooseMode::Refuse)) return dir;
  return {};
}

SingleInstanceGuard::SingleInstanceGuard(const std::string& name) {
  const std::string dir = userRuntimeDir();
  if (dir.empty() || !isPlainName(name)) return;  // no lock to take: go on
  const std::string file = dir + "/" + name + ".lock";
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  int rc;
  do rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return;  // ours until the process ends
  if (errno == EWOULDBLOCK) acquired_ = false;
  ::close(fd_);
  fd_ = -1;
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zen::platform
