#include "extract/cache.h"

#include "extract/textreader.h"
#include "platform/errors.h"
#include "platform/paths.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <unistd.h>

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
  throw Error(file.string() + " に書き込めません (" + std::generic_category().message(err) + ")");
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

// Writes the joined form of the lines through a buffer, so a large text is not
// copied whole once more.
bool writeLines(int fd, const std::vector<std::string>& lines) {
  constexpr size_t kBuffer = size_t{1} << 20;
  std::string buf;
  buf.reserve(kBuffer);
  for (const auto& line : lines) {
    if (buf.size() + line.size() + 2 > kBuffer) {
      if (!writeAll(fd, buf.data(), buf.size())) return false;
      buf.clear();
    }
    if (line.size() + 2 > kBuffer) {
      if (!writeAll(fd, line.data(), line.size()) || !writeAll(fd, "\r\n", 2)) return false;
      continue;
    }
    buf += line;
    buf += "\r\n";
  }
  return writeAll(fd, buf.data(), buf.size());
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
  if (dir.empty()) return platform::makeUserFolder(platform::userFolders().cache, true);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir))
    throw Error(dir.string() + " を作成できません (" +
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

void writeCacheFile(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path dir = file.parent_path();
  std::filesystem::path tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    tmp = dir / (".zenbrix-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) throwWriteError(file, errno);
  }

  bool ok = writeLines(fd, lines);
  int err = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    throwWriteError(file, err);
  }
}

std::vector<std::string> readCacheFile(const std::filesystem::path& file) {
  return readLinesFile(file);
}

}  // namespace zen::extract
