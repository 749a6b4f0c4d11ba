// RTF conversion component: the twenty entry points. The work is done by the
// reader in rtfreader.cpp; here are the files, the settings of each thread and
// the result codes. No exception crosses the C boundary.
#include "rtfconv.h"

#include "codepage.h"
#include "rtfreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr int kVersion = 100;
constexpr int kDefaultOutputCodePage = 932;
// An RTF file larger than this is refused rather than read into memory.
constexpr off_t kMaxSourceBytes = off_t{1} << 30;

struct Settings {
  int unicodeFormat = 0;
  std::string fontName;
  int fontCharset = 0;
  int fontSize = 0;
  int langId = 0;
  int defaultCodePage = 0;
  int additionalMode = 0;
  void* window = nullptr;
  int lastError = RTFCONV_OK;
};

// Each thread keeps its own settings and last error, so a setter called on one thread never
// changes a conversion running on another, and GetRtfconvLastError reports only the calling
// thread's last result. Of these fields, only defaultCodePage and lastError are read in this file;
// the setters only store and return the others.
thread_local Settings tSettings;

// AbortRtfconv moves the generation on; a conversion stops when it sees a
// generation other than the one it started with.
std::atomic<unsigned> gAbortGeneration{0};

// Carries a result code out of a failing step to the catch in guarded.
class Failure {
 public:
  explicit Failure(int code) : code(code) {}
  int code;
};

// Runs `work`, turning every exception into a result code, and keeps the
// result as the thread's last error.
template <class F>
int guarded(F&& work) {
  int result;
  try {
    result = work();
  } catch (const Failure& f) {
    result = f.code;
  } catch (const rtfconv::NotRtf&) {
    result = RTFCONV_ERR_FORMAT;
  } catch (const rtfconv::Aborted&) {
    result = RTFCONV_ERR_ABORTED;
  } catch (const std::bad_alloc&) {
    result = RTFCONV_ERR_MEMORY;
  } catch (...) {
    result = RTFCONV_ERR_INTERNAL;
  }
  // Stored on success too, so a good call clears an earlier error.
  tSettings.lastError = result;
  return result;
}

int outputCodePage(int codePage) {
  // Code page 0 means 932. Availability is checked here, before any reading, so RtfconvA fails on
  // an unusable code page without opening the source.
  const int cp = codePage == 0 ? kDefaultOutputCodePage : codePage;
  if (!rtfconv::codePageAvailable(cp)) throw Failure(RTFCONV_ERR_CODEPAGE);
  return cp;
}

std::string convertText(std::string_view rtf, int outCp) {
  // Only AbortRtfconv calls made after this load cancel this conversion. Such a call from any
  // thread cancels every conversion running at that moment.
  const unsigned generation = gAbortGeneration.load();
  auto cancelled = [generation] { return gAbortGeneration.load() != generation; };
  rtfconv::ReadOptions options;
  options.defaultCodePage = tSettings.defaultCodePage;
  options.cancelled = cancelled;
  const std::u16string text = rtfconv::readRtf(rtf, options);
  // The reader polls only once every 65536 steps, so an abort near the end of the input is caught
  // here instead.
  if (cancelled()) throw rtfconv::Aborted();
  std::string out;
  // encode fails only for an unavailable code page. A character the code page lacks becomes "?"
  // instead.
  if (!rtfconv::encode(text, outCp, out)) throw Failure(RTFCONV_ERR_CODEPAGE);
  return out;
}

// Owns one descriptor and closes it on scope exit. release() hands it over, so it is closed
// exactly once.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string readSource(const char* path) {
  // Without blocking, so that a FIFO given by path is turned away below
  // instead of waiting for a writer.
  Fd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) throw Failure(RTFCONV_ERR_OPEN);
  struct stat st {};
  // Directories, FIFOs and devices are all refused as open errors.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw Failure(RTFCONV_ERR_OPEN);
  if (st.st_size > kMaxSourceBytes) throw Failure(RTFCONV_ERR_MEMORY);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(RTFCONV_ERR_OPEN);
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // Checked again while reading, since the file may grow after fstat.
    if (bytes.size() > static_cast<std::size_t>(kMaxSourceBytes)) throw Failure(RTFCONV_ERR_MEMORY);
  }
  return bytes;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes `bytes` to a new file beside `path` and renames it over `path`, so
// that `path` holds either its old content or the whole new text, never a
// part of it.
void writeDestination(const char* path, std::string_view bytes) {
  // Shared by all threads. Together with the pid, it gives every attempt a fresh name.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = std::string(path) + ".rtfconv-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    // O_EXCL never reuses an existing file. Up to 100 names are tried when a name is taken, but
    // any other error stops at once.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw Failure(RTFCONV_ERR_WRITE);
  Fd file(fd);
  bool ok = writeAll(file.get(), bytes);
  // close is checked because a write error may show up only there.
  ok = ::close(file.release()) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path) != 0) {
    ::unlink(temp.c_str());
    throw Failure(RTFCONV_ERR_WRITE);
  }
}

// A UTF-16 path as the native UTF-8 path string.
std::string widePath(const char16_t* path) {
  if (!path) throw Failure(RTFCONV_ERR_ARGUMENT);
  std::u16string_view view(path);
  std::string out;
  // Fails only if the UTF-8 converter is unavailable. A lone surrogate in the path becomes "?".
  if (!rtfconv::encode(view, 65001, out)) throw Failure(RTFCONV_ERR_INTERNAL);
  return out;
}

// Where a text of `size` bytes may be cut so that no character is split.
std::size_t cutPoint(std::string_view text, std::size_t size, int codePage) {
  if (size >= text.size()) return text.size();
  if (rtfconv::isDoubleByte(codePage)) {
    // Walks from the start in lead/trail steps, because a trail byte can look like a lead byte.
    // Example: lead, trail, lead, trail with size 3 gives i=2, then a step of 2 would reach 4 > 3,
    // so the cut is at 2 and no lead byte is left alone.
    std::size_t i = 0;
    while (i < size) {
      std::size_t step = rtfconv::isLeadByte(codePage, static_cast<unsigned char>(text[i])) ? 2 : 1;
      if (i + step > size) break;
      i += step;
    }
    return i;
  }
  if (codePage == 65001) {
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  }
  return size;
}

// Returns the full converted length, not the number of bytes copied, or -1 on failure. A caller
// can pass outSize 0 to measure, then allocate length+1.
int convertToBuffer(std::string_view rtf, char* out, int outSize, int codePage) {
  int length = -1;
  guarded([&] {
    if (outSize < 0 || (outSize > 0 && !out)) throw Failure(RTFCONV_ERR_ARGUMENT);
    const std::string text = convertText(rtf, outputCodePage(codePage));
    if (text.size() > static_cast<std::size_t>(INT_MAX)) throw Failure(RTFCONV_ERR_MEMORY);
    if (outSize > 0) {
      // One byte is kept for the terminating NUL.
      const std::size_t n = cutPoint(text, static_cast<std::size_t>(outSize) - 1, codePage);
      std::memcpy(out, text.data(), n);
      out[n] = '\0';
    }
    length = static_cast<int>(text.size());
    return RTFCONV_OK;
  });
  return length;
}

template <class T>
T exchangeSetting(T& setting, T value) {
  // Every setter built on this returns the value it replaces.
  T previous = setting;
  setting = value;
  return previous;
}

}  // namespace

extern "C" {

// mode and flags are accepted and ignored.
int RtfconvA(const char* src, const char* dst, int /*mode*/, int codePage, int /*flags*/) {
  return guarded([&] {
    if (!src || !*src || !dst || !*dst) throw Failure(RTFCONV_ERR_ARGUMENT);
    const int outCp = outputCodePage(codePage);
    const std::string text = convertText(readSource(src), outCp);
    writeDestination(dst, text);
    return RTFCONV_OK;
  });
}

int RtfconvW(const char16_t* src, const char16_t* dst, int mode, int codePage, int flags) {
  std::string srcPath, dstPath;
  // Path conversion gets its own guarded call so its failure is recorded as the last error.
  // RtfconvA then records its own result again.
  int failed = guarded([&] {
    srcPath = widePath(src);
    dstPath = widePath(dst);
    return RTFCONV_OK;
  });
  if (failed != RTFCONV_OK) return failed;
  return RtfconvA(srcPath.c_str(), dstPath.c_str(), mode, codePage, flags);
}

int RtfconvString(const char* rtf, char* out, int outSize, int codePage) {
  // Checked before guarded, because the pointer becomes a NUL-terminated string_view in the call
  // below.
  if (!rtf) {
    tSettings.lastError = RTFCONV_ERR_ARGUMENT;
    return -1;
  }
  return convertToBuffer(rtf, out, outSize, codePage);
}

int RtfconvChar(const char* rtf, int length, char* out, int outSize, int codePage) {
  if (!rtf || length < 0) {
    tSettings.lastError = RTFCONV_ERR_ARGUMENT;
    return -1;
  }
  // Exactly length bytes are read, so the RTF may contain NUL bytes.
  return convertToBuffer(std::string_view(rtf, static_cast<std::size_t>(length)), out, outSize, codePage);
}

int SetUnicodeFormat(int format) { return exchangeSetting(tSettings.unicodeFormat, format); }

int SetFontName(const char* name) {
  try {
    // A null name clears the name. Unlike the other setters, this returns a code, not the previous
    // value, and leaves the last error untouched.
    tSettings.fontName = name ? name : "";
    return RTFCONV_OK;
  } catch (...) {
    return RTFCONV_ERR_MEMORY;
  }
}

int SetFontNameEx(const char* name, int charset) {
  // Set even when storing the name fails.
  tSettings.fontCharset = charset;
  return SetFontName(name);
}

int SetFontSize(int size) { return exchangeSetting(tSettings.fontSize, size); }

int SetLangId(int langId) { return exchangeSetting(tSettings.langId, langId); }

int SetDefaultCodePage(int codePage) {
  try {
    // An unavailable code page returns -1 and leaves the setting as it was. 0 is accepted and
    // means no default.
    if (codePage != 0 && !rtfconv::codePageAvailable(codePage)) return -1;
  } catch (...) {
    return -1;
  }
  return exchangeSetting(tSettings.defaultCodePage, codePage);
}

int SetAdditionalMode(int mode) { return exchangeSetting(tSettings.additionalMode, mode); }

int IsAvailableCodePage(int codePage) {
  try {
    return rtfconv::codePageAvailable(codePage) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Printing is unsupported; each call records the code and returns it.
int PrintFileStartA(const char*) { return tSettings.lastError = RTFCONV_ERR_UNSUPPORTED; }
int PrintFileStartW(const char16_t*) { return tSettings.lastError = RTFCONV_ERR_UNSUPPORTED; }
int PrintFileEndA(const char*) { return tSettings.lastError = RTFCONV_ERR_UNSUPPORTED; }
int PrintFileEndW(const char16_t*) { return tSettings.lastError = RTFCONV_ERR_UNSUPPORTED; }

int GetRtfconvLastError(void) { return tSettings.lastError; }

void* SetRtfconvWindow(void* window) { return exchangeSetting(tSettings.window, window); }

// Moves the generation on, cancelling every conversion running on any thread at that moment.
void AbortRtfconv(void) { ++gAbortGeneration; }

int GetDllVersion(void) { return kVersion; }

}  // extern "C"
