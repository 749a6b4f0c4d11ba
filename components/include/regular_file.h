// Opening a document by its path without hanging on what is no document: a
// FIFO would block the open until some writer came, a device (/dev/zero,
// a terminal) would block or never end. The path is opened without blocking
// and only a regular file is kept; everything after reads through the
// descriptor, or, for a library that takes a path, through the name
// /proc/self/fd/N, which opens the very file that was checked even when the
// path has been replaced by something else since.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <string>

namespace zen::component {

class RegularFile {
 public:
  explicit RegularFile(const char* path) {
    if (!path) return;
    fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      notRegular_ = true;
      ::close(fd_);
      fd_ = -1;
      return;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    struct stat again {};
    // Where /proc is not mounted, the path itself is the best there is; the
    // check above has still turned away what would hang.
    name_ = ::stat(self.c_str(), &again) == 0 && again.st_ino == st.st_ino && again.st_dev == st.st_dev
                ? self
                : std::string(path);
  }
  ~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The file exists but is a FIFO, a device, a socket or a folder.
  bool notRegular() const { return notRegular_; }
  int error() const { return error_; }
  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }
  // A name that opens the checked file, for libraries that take a path.
  const std::string& name() const { return name_; }

  // Up to `n` bytes at `offset`; fewer at the end of the file, -1 on an error.
  long read(std::uint64_t offset, char* out, std::size_t n) const {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return -1;
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
  }

 private:
  int fd_ = -1;
  int error_ = 0;
  bool notRegular_ = false;
  std::uint64_t size_ = 0;
  std::string name_;
};

}  // namespace zen::component
