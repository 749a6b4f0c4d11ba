#include "extract/reuse.h"

#include "extract/cache.h"
#include "extract/extractor.h"
#include "extract/textreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

namespace zen::extract {
namespace {

namespace fs = std::filesystem;

// Raised by "delete all"; a record that sees a new value forgets its entries.
std::atomic<unsigned> gClearing{0};

constexpr std::string_view kMagic = "ZBXREUSE";
constexpr std::uint32_t kFormat = 1;
// Far more than any real record; a larger count or name marks a damaged file.
constexpr std::uint64_t kMaxEntries = 50'000'000;
constexpr std::uint32_t kMaxName = 1 << 20;
constexpr std::size_t kMaxRecordBytes = std::size_t{2} << 30;

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp stampOf(const struct stat& st) {
  FileStamp s;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtimeNs = nanoseconds(st.st_mtim);
  s.ctimeNs = nanoseconds(st.st_ctim);
  s.ino = static_cast<std::uint64_t>(st.st_ino);
  s.dev = static_cast<std::uint64_t>(st.st_dev);
  return s;
}

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void putString(std::string& out, const std::string& s) {
  put(out, static_cast<std::uint32_t>(s.size()));
  out += s;
}

void putStamp(std::string& out, const FileStamp& s) {
  put(out, s.size);
  put(out, s.mtimeNs);
  put(out, s.ctimeNs);
  put(out, s.ino);
  put(out, s.dev);
}

// Reads the record's fields; any overrun marks the whole file as damaged.
struct Reader {
  std::string_view in;
  bool ok = true;
  template <typename T>
  T get() {
    T value{};
    if (in.size() < sizeof value) {
      ok = false;
      return value;
    }
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return value;
  }
  std::string getString() {
    const auto n = get<std::uint32_t>();
    if (!ok || n > kMaxName || in.size() < n) {
      ok = false;
      return {};
    }
    std::string s(in.substr(0, n));
    in.remove_prefix(n);
    return s;
  }
  FileStamp getStamp() {
    FileStamp s;
    s.size = get<std::uint64_t>();
    s.mtimeNs = get<std::int64_t>();
    s.ctimeNs = get<std::int64_t>();
    s.ino = get<std::uint64_t>();
    s.dev = get<std::uint64_t>();
    return s;
  }
};

// The whole file, or nullopt when it cannot be read as a plain file.
std::optional<std::string> readWhole(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxRecordBytes) {
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    bool failed = false;
    while (have < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = true;
        break;
      }
      have += static_cast<std::size_t>(n);
    }
    if (!failed) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

// Reads the cache text from `fd` (locked by the caller): exactly `size`
// bytes, or nullopt.
std::optional<std::string> readExactly(int fd, std::uint64_t size) {
  if (size > TextLimits{}.maxBytes) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    have += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace

std::optional<DocumentStamp> stampDocument(const fs::path& document) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct stat st {};
  if (::stat(document.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return DocumentStamp{stampOf(st), nanoseconds(now)};
}

void ReuseRecord::begin(bool enabled, const fs::path& cacheFolder) {
  std::lock_guard lock(mutex_);
  entries_.clear();
  pending_ = 0;
  clearing_ = gClearing.load();
  folder_ = cacheFolder;
  enabled_.store(enabled, std::memory_order_release);
  lastSave_ = std::chrono::steady_clock::now();
  if (!enabled) return;
  const auto bytes = readWhole(folder_ / kRecordName);
  if (!bytes || bytes->size() < kMagic.size() + sizeof(std::uint64_t)) return;
  const std::string_view all(*bytes);
  const std::string_view body = all.substr(0, all.size() - sizeof(std::uint64_t));
  std::uint64_t sum = 0;
  std::memcpy(&sum, all.data() + body.size(), sizeof sum);
  if (!body.starts_with(kMagic) || fnv1a(body) != sum) return;
  Reader in{body.substr(kMagic.size())};
  if (in.get<std::uint32_t>() != kFormat || in.get<std::uint32_t>() != kExtractorVersion) return;
  const auto count = in.get<std::uint64_t>();
  if (!in.ok || count > kMaxEntries) return;
  std::unordered_map<std::string, Entry> loaded;
  for (std::uint64_t i = 0; i < count && in.ok; ++i) {
    std::string document = in.getString();
    Entry e;
    e.cacheName = in.getString();
    const auto route = in.get<std::uint8_t>();
    e.document = in.getStamp();
    e.cache = in.getStamp();
    if (route > static_cast<std::uint8_t>(Route::DocumentControl)) in.ok = false;
    e.route = static_cast<Route>(route);
    if (in.ok) loaded.insert_or_assign(std::move(document), std::move(e));
  }
  if (!in.ok || !in.in.empty()) return;
  entries_ = std::move(loaded);
}

void ReuseRecord::syncWithClearing() {
  const unsigned now = gClearing.load();
  if (now == clearing_) return;
  clearing_ = now;
  entries_.clear();
  pending_ = 0;
}

std::optional<LineText> ReuseRecord::reuse(const std::string& document, const FileStamp& stamp, Route route,
                                           const fs::path& cacheFile) {
  if (!enabled()) return std::nullopt;
  FileStamp cache;
  {
    std::lock_guard lock(mutex_);
    syncWithClearing();
    const auto it = entries_.find(document);
    if (it == entries_.end()) return std::nullopt;
    const Entry& e = it->second;
    if (e.route != route || !(e.document == stamp) || e.cacheName != cacheFile.filename().native() ||
        cacheFile.parent_path() != folder_)
      return std::nullopt;
    cache = e.cache;
  }
  // The text as the record knew it, read under the file's shared lock: a
  // writer of this program cannot be half-way through it meanwhile, and one
  // that takes no lock shows in the file's facts before or after the reading.
  const CacheFileLock lock(cacheFile);
  if (lock.fd() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(lock.fd(), &st) != 0 || !S_ISREG(st.st_mode) || !(stampOf(st) == cache)) return std::nullopt;
  auto text = readExactly(lock.fd(), cache.size);
  if (!text || ::fstat(lock.fd(), &st) != 0 || !(stampOf(st) == cache)) return std::nullopt;
  try {
    return linesOfText(std::move(*text), cacheFile);
  } catch (const std::exception&) {
    return std::nullopt;  // the route reports it, as without reuse
  }
}

void ReuseRecord::remember(const std::string& document, const DocumentStamp& stamp, Route route,
                           const fs::path& cacheFile, const LineText& text) {
  if (!enabled()) return;
  // A document written to just now could change again within the clock's
  // tick and keep its facts; it is read anew next time.
  if (stamp.takenNs - stamp.file.mtimeNs < kSettleSeconds * 1'000'000'000 ||
      stamp.takenNs - stamp.file.ctimeNs < kSettleSeconds * 1'000'000'000)
    return;
  const std::uint64_t expected = text.joined().size();
  FileStamp cache;
  {
    // Taken under the shared lock, so the facts are those of a whole text;
    // its size tells that it is this one (another search sharing the folder
    // may have written the file since).
    const CacheFileLock lock(cacheFile);
    struct stat st {};
    if (lock.fd() < 0 || ::fstat(lock.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    cache = stampOf(st);
  }
  if (cache.size != expected) return;
  std::lock_guard lock(mutex_);
  syncWithClearing();
  if (cacheFile.parent_path() != folder_) return;
  entries_.insert_or_assign(document, Entry{stamp.file, route, cacheFile.filename().native(), cache});
  ++pending_;
  if (pending_ >= kSaveEvery || std::chrono::steady_clock::now() - lastSave_ >= kSaveInterval) saveLocked();
}

void ReuseRecord::save() {
  std::lock_guard lock(mutex_);
  syncWithClearing();
  saveLocked();
}

std::size_t ReuseRecord::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ReuseRecord::saveLocked() {
  if (!enabled() || pending_ == 0 || folder_.empty()) return;
  pending_ = 0;
  lastSave_ = std::chrono::steady_clock::now();
  std::string out(kMagic);
  put(out, kFormat);
  put(out, kExtractorVersion);
  put(out, static_cast<std::uint64_t>(entries_.size()));
  for (const auto& [document, e] : entries_) {
    putString(out, document);
    putString(out, e.cacheName);
    put(out, static_cast<std::uint8_t>(e.route));
    putStamp(out, e.document);
    putStamp(out, e.cache);
  }
  put(out, fnv1a(out));

  // A name of this process's own, created here (never through a link), then
  // renamed over the record: a reader sees the old record or the new one.
  const fs::path record = folder_ / kRecordName;
  const fs::path temp = folder_ / (std::string(kRecordName) + "." + std::to_string(::getpid()) + ".tmp");
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {  // left by a killed run of the same process id
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) return;
  bool ok = true;
  for (std::size_t done = 0; ok && done < out.size();) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  // "Delete all" meanwhile: the record it removed stays removed.
  if (ok && gClearing.load() == clearing_ && ::rename(temp.c_str(), record.c_str()) == 0) return;
  ::unlink(temp.c_str());
}

void forgetReuseRecord(const fs::path& cacheFolder) {
  gClearing.fetch_add(1);
  std::error_code ec;
  fs::remove(cacheFolder / ReuseRecord::kRecordName, ec);
}

}  // namespace zen::extract
