#include "extract/cache.h"

#include "extract/textreader.h"
#include "platform/errors.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>

namespace zen::extract {
namespace {

// Longest file name the usual Linux file systems take (NAME_MAX).
constexpr size_t kMaxNameBytes = 255;
constexpr std::string_view kCacheExtension = ".txt";

std::string hashHex(std::string_view s) {
  // FNV-1a, 64 bits: enough to keep shortened names of different paths apart.
  std::uint64_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

[[noreturn]] void throwWriteError(const std::filesystem::path& file, int err) {
  throw CacheWriteError(file.string() + " に書き込めません (" + std::generic_category().message(err) + ")");
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes a flock lock. A file system without locks (ENOLCK) is used unlocked,
// by writers and readers alike, rather than not at all.
void lockFile(int fd, int operation) {
  while (::flock(fd, operation) != 0 && errno == EINTR) {
  }
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Empties the file behind `fd` and removes `file` if it still names it: what
// a failed write leaves is no text at all, never part of the new one over
// the rest of the old.
void discardText(int fd, const std::filesystem::path& file, const struct stat& st) {
  while (::ftruncate(fd, 0) != 0 && errno == EINTR) {
  }
  struct stat now {};
  if (::lstat(file.c_str(), &now) == 0 && sameFile(now, st)) ::unlink(file.c_str());
}

// Rewrites `file` in place: `body(fd)` writes `length` bytes from the start.
template <class Body>
void rewriteCacheFile(const std::filesystem::path& file, std::uint64_t length, Body&& body) {
  // A cache file is never written through a symbolic link; O_NONBLOCK keeps a
  // FIFO planted at the name from holding the search up.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0;; ++attempt) {
    const int fd = openRetrying(file.c_str(), kFlags, 0666);
    if (fd < 0) throwWriteError(file, errno);
    lockFile(fd, LOCK_EX);
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0)
      err = errno;
    else if (S_ISDIR(st.st_mode))
      err = EISDIR;
    else if (!S_ISREG(st.st_mode))
      err = EINVAL;
    else if (st.st_nlink != 1 && attempt < 100) {
      // A file with another name too (a tool that merges equal files into
      // hard links): writing in place would change the text under the other
      // name, so this name gets a file of its own. No name at all: another
      // writer's failed write removed it while this one waited for the lock.
      if (st.st_nlink > 1) {
        struct stat now {};
        if (::lstat(file.c_str(), &now) == 0 && sameFile(now, st)) ::unlink(file.c_str());
      }
      ::close(fd);
      continue;
    } else if (st.st_nlink != 1) {
      err = EMLINK;
    }
    if (err != 0) {
      ::close(fd);
      throwWriteError(file, err);
    }

    bool ok = body(fd);
    if (!ok) err = errno;
    // Cut only a longer old text off: a cut to nothing first would make ext4
    // flush the file at its close, as a rename over it does.
    if (ok && static_cast<std::uint64_t>(st.st_size) > length && ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
      ok = false;
      err = errno;
    }
    if (!ok) discardText(fd, file, st);
    lockFile(fd, LOCK_UN);
    if (::close(fd) != 0 && ok) {
      ok = false;
      err = errno;
      struct stat now {};
      if (::lstat(file.c_str(), &now) == 0 && sameFile(now, st)) ::unlink(file.c_str());
    }
    if (!ok) throwWriteError(file, err);
    return;
  }
}

[[noreturn]] void throwReadError(const std::filesystem::path& file, int err) {
  throw Error(file.string() + " を読み込めません (" + std::generic_category().message(err) + ")");
}

[[noreturn]] void throwNoMemory(const std::filesystem::path& file) {
  throw Error(file.string() + " を読み込むためのメモリが足りません");
}

}  // namespace

namespace {
std::mutex gCacheDirMutex;
std::filesystem::path gCacheDir;
}  // namespace

std::filesystem::path cacheDir() {
  {
    std::lock_guard lock(gCacheDirMutex);
    if (!gCacheDir.empty()) return gCacheDir;
  }
  return platform::userFolders().cache.path;
}

void setCacheDir(const std::filesystem::path& dir) {
  std::lock_guard lock(gCacheDirMutex);
  gCacheDir = dir;
}

void createCacheDir() {
  std::filesystem::path dir;
  {
    std::lock_guard lock(gCacheDirMutex);
    dir = gCacheDir;
  }
  // The usual cache folder is the user's own: never written through a symbolic
  // link to somewhere else. A folder named on purpose is taken as it is.
  if (dir.empty()) {
    try {
      platform::makeUserFolder(platform::userFolders().cache, true);
    } catch (const Error& e) {
      throw CacheWriteError(e.what());
    }
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir))
    throw CacheWriteError(dir.string() + " を作成できません (" +
                          (ec ? ec.message() : std::generic_category().message(ENOTDIR)) + ")");
}

std::string CacheFileName(std::string_view folder, std::string_view fileName) {
  // Paths are UTF-8, whose multi-byte characters hold no byte below 0x80, so
  // the replacement can go byte by byte.
  std::string name;
  name.reserve(folder.size() + fileName.size() + kCacheExtension.size());
  for (char c : folder) name += (c == '/' || c == '\\' || c == ':' || c == '?') ? '_' : c;
  name += fileName;
  if (name.size() + kCacheExtension.size() <= kMaxNameBytes) return name + std::string(kCacheExtension);

  // Deep folders flatten to names longer than a file system allows. Keep the
  // end (the file's own name) and lead it with a hash of the whole name.
  std::string prefix = hashHex(name) + "_";
  size_t keep = kMaxNameBytes - prefix.size() - kCacheExtension.size();
  size_t start = name.size() - keep;
  // Do not begin inside a UTF-8 character.
  while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) ++start;
  return prefix + name.substr(start) + std::string(kCacheExtension);
}

std::filesystem::path cacheFilePath(std::string_view folder, std::string_view fileName) {
  return cacheDir() / CacheFileName(folder, fileName);
}

void writeCacheFile(const std::filesystem::path& file, const LineText& text) { writeCacheText(file, text.joined()); }

void writeCacheText(const std::filesystem::path& file, std::string_view text) {
  rewriteCacheFile(file, text.size(), [&](int fd) { return writeAll(fd, text.data(), text.size()); });
}

CacheFileLock::CacheFileLock(const std::filesystem::path& file) {
  fd_ = openRetrying(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  lockFile(fd_, LOCK_SH);
}

CacheFileLock::~CacheFileLock() {
  if (fd_ >= 0) ::close(fd_);  // which lets the lock go
}

std::string readCacheText(const std::filesystem::path& file) {
  const CacheFileLock lock(file);
  if (lock.fd() < 0) throwReadError(file, lock.error());
  struct stat st {};
  if (::fstat(lock.fd(), &st) != 0) throwReadError(file, errno);
  if (S_ISDIR(st.st_mode)) throwReadError(file, EISDIR);
  if (!S_ISREG(st.st_mode)) throwReadError(file, EINVAL);
  const std::uintmax_t maxBytes = TextLimits{}.maxBytes;
  auto tooLarge = [&] {
    return Error(file.string() + " は大きすぎて読み込めません (" + std::to_string(maxBytes) + " バイトまで)");
  };
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) throw tooLarge();
  std::string bytes;
  try {
    // The size is a hint: a program that takes no lock may still change the file.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t have = 0;
    while (true) {
      if (have == bytes.size()) {
        if (bytes.size() > maxBytes) throw tooLarge();
        bytes.resize(bytes.size() * 2);
      }
      const ssize_t n = ::read(lock.fd(), bytes.data() + have, bytes.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throwReadError(file, errno);
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    bytes.resize(have);
    if (bytes.size() > maxBytes) throw tooLarge();
  } catch (const std::bad_alloc&) {
    throwNoMemory(file);
  }
  return bytes;
}

LineText readCacheFile(const std::filesystem::path& file) { return linesOfText(readCacheText(file), file); }

}  // namespace zen::extract
