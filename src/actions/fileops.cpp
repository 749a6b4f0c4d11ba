#include "actions/fileops.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zen::actions {
namespace {

namespace fs = std::filesystem;

// A file descriptor closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A temporary file beside the target, removed unless committed.
class TempFile {
 public:
  TempFile(const fs::path& target, mode_t mode) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = folder / ("." + target.filename().string() + ".zen" + std::to_string(random() % 1000000));
      // The mode passes through the umask, as for any new file.
      fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
      if (fd_.valid() || errno != EEXIST) break;
    }
    if (fd_.valid())
      created_ = true;
    else
      error_ = errno;
  }
  ~TempFile() {
    fd_.reset();
    if (created_ && !committed_) ::unlink(path_.c_str());
  }

  bool valid() const { return fd_.valid(); }
  int error() const { return error_; }
  int fd() const { return fd_.get(); }
  const fs::path& path() const { return path_; }

  bool write(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_.get(), data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // Flushes to the disk and closes: only a complete file is ever renamed.
  bool finish() {
    if (::fsync(fd_.get()) != 0 || ::close(fd_.release()) != 0) {
      error_ = errno;
      return false;
    }
    return true;
  }

  void committed() { committed_ = true; }

 private:
  fs::path path_;
  Fd fd_;
  int error_ = 0;
  bool created_ = false;
  bool committed_ = false;
};

bool pathTaken(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0;
}

// Puts `temp` in place as `target` unless `target` exists.
bool renameNoReplace(const fs::path& temp, const fs::path& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails as well when the
  // name is taken.
  if (::link(temp.c_str(), target.c_str()) == 0) {
    ::unlink(temp.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // Without hard links either (FAT and the like): a last look, then a rename.
  if (pathTaken(target)) return false;
  return ::rename(temp.c_str(), target.c_str()) == 0;
}

}  // namespace

bool copyFileNoOverwrite(const fs::path& from, const fs::path& to) {
  if (from.empty() || to.empty() || pathTaken(to)) return false;
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return false;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

  TempFile temp(to, st.st_mode & 0777);
  if (!temp.valid()) return false;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (!temp.write(buffer, static_cast<std::size_t>(n))) return false;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(temp.fd(), times);  // a copy that keeps the date is still a copy without it
  if (!temp.finish()) return false;
  if (!renameNoReplace(temp.path(), to)) return false;
  temp.committed();
  return true;
}

void writeFileWhole(const fs::path& file, std::string_view bytes) {
  auto fail = [&file](int err) {
    throw Error(file.string() + " に書き込めません (" + std::generic_category().message(err) + ")");
  };
  struct stat old {};
  const bool replacing = ::stat(file.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) fail(EISDIR);
  TempFile temp(file, 0666);
  if (!temp.valid()) fail(temp.error());
  if (replacing) ::fchmod(temp.fd(), old.st_mode & 07777);
  if (!temp.write(bytes.data(), bytes.size()) || !temp.finish()) fail(temp.error());
  if (::rename(temp.path().c_str(), file.c_str()) != 0) fail(errno);
  temp.committed();
}

bool deleteFile(const fs::path& file) {
  if (file.empty()) return false;
  return ::unlink(file.c_str()) == 0;  // unlink refuses folders
}

}  // namespace zen::actions
