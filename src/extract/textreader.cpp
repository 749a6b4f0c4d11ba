#include "extract/textreader.h"

#include "extract/jcode.h"
#include "platform/encoding.h"
#include "platform/errors.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zen::extract {
namespace {

std::string_view beforeNul(std::string_view text) { return text.substr(0, text.find('\0')); }

void cutAtNul(std::string& text) {
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
}

// Calls line(begin, length) for every line of `text` by the splitting rule.
template <class F>
void forEachLine(std::string_view text, F&& line) {
  text = beforeNul(text);
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && p[j] != '\r' && p[j] != '\n') ++j;
    line(i, j - i);
    i = j;
    if (i < n && p[i] == '\r') ++i;
    if (i < n && p[i] == '\n') ++i;
  }
}

std::string errorReason(int err) { return std::generic_category().message(err); }

[[noreturn]] void throwReadError(const std::filesystem::path& file, int err) {
  throw Error(file.string() + " を読み込めません (" + errorReason(err) + ")");
}

[[noreturn]] void throwNotRegular(const std::filesystem::path& file) {
  throw Error(file.string() + " を読み込めません (通常のファイルではありません)");
}

[[noreturn]] void throwTooManyLines(const std::filesystem::path& file, const TextLimits& limits) {
  throw Error(file.string() + " は行が多すぎて読み込めません (" + std::to_string(limits.maxLines) +
              " 行まで)");
}

void checkLineCount(const std::filesystem::path& file, std::string_view text,
                    const TextLimits& limits) {
  if (countLines(text) > limits.maxLines) throwTooManyLines(file, limits);
}

bool hasNonAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len || p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::string utf16BytesToSjis(std::string_view bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t k = 0; k < units.size(); ++k) {
    auto b0 = static_cast<unsigned char>(bytes[2 * k]);
    auto b1 = static_cast<unsigned char>(bytes[2 * k + 1]);
    units[k] = static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  }
  std::string text = platform::utf16ToCp932(units);
  if (bytes.size() % 2 != 0) text += '?';  // half a character at the end
  return text;
}

// Unicode text becomes Shift_JIS here, before the detector, which knows only
// the Japanese byte encodings and would take UTF-8 for EUC-JP or Shift_JIS.
// Returns false (text untouched) for text that is not recognisably Unicode.
bool unicodeToSjis(std::string& text) {
  std::string_view s = text;
  if (s.size() >= 2 && (s.starts_with("\xFF\xFE") || s.starts_with("\xFE\xFF"))) {
    text = utf16BytesToSjis(s.substr(2), s[0] == '\xFE');
    cutAtNul(text);
    return true;
  }
  cutAtNul(text);
  s = text;
  if (s.starts_with("\xEF\xBB\xBF")) {
    text = platform::utf8ToCp932(s.substr(3));
    return true;
  }
  if (hasNonAscii(s) && isValidUtf8(s)) {
    text = platform::utf8ToCp932(s);
    return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  lines.reserve(countLines(text));
  forEachLine(text, [&](size_t begin, size_t length) { lines.emplace_back(text.substr(begin, length)); });
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const auto& line : lines) size += line.size() + 2;
  std::string joined;
  joined.reserve(size);
  for (const auto& line : lines) {
    joined += line;
    joined += "\r\n";
  }
  return joined;
}

std::string normalizeLineBreaks(std::string_view text) {
  std::string joined;
  joined.reserve(text.size() + 2);
  forEachLine(text, [&](size_t begin, size_t length) {
    joined.append(text.substr(begin, length));
    joined += "\r\n";
  });
  return joined;
}

size_t countLines(std::string_view text) {
  size_t count = 0;
  forEachLine(text, [&](size_t, size_t) { ++count; });
  return count;
}

std::string stripTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t open = text.find('<', pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) break;  // an unfinished tag runs to the end
    pos = close + 1;
  }
  return out;
}

namespace {

// Reads a file block by block. After each block `more(bytes)` may look at the
// bytes read so far, cut them, and return false to stop reading.
template <class More>
std::string readBlocks(const std::filesystem::path& file, std::uintmax_t maxBytes, More&& more) {
  // A pipe or a device is never opened, and a file replaced by one between the
  // look and the open is refused before a read: opening without blocking makes
  // a pipe without a writer return at once.
  requireRegularFile(file);
  int fd = openLongPath(file.native(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throwReadError(file, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0) throwReadError(file, errno);
  if (!S_ISREG(st.st_mode)) throwNotRegular(file);
  auto tooLarge = [&] {
    return Error(file.string() + " は大きすぎて読み込めません (" + std::to_string(maxBytes) +
                 " バイトまで)");
  };
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) throw tooLarge();

  std::string bytes;
  try {
    bytes.reserve(static_cast<size_t>(st.st_size));
    // Blocks of a few megabytes, so that a reader can stop early. The size is
    // only a hint: the file may grow while it is read, and some files (/proc)
    // report none.
    constexpr size_t kBlock = size_t{4} << 20;
    char probe[65536];
    while (true) {
      size_t have = bytes.size();
      bool intoSpare = bytes.capacity() > have;
      size_t want = intoSpare ? std::min(bytes.capacity() - have, kBlock) : sizeof probe;
      if (intoSpare) bytes.resize(have + want);
      char* target = intoSpare ? bytes.data() + have : probe;
      ssize_t n;
      do {
        n = ::read(fd, target, want);
      } while (n < 0 && errno == EINTR);
      if (n < 0) throwReadError(file, errno);
      if (intoSpare)
        bytes.resize(have + static_cast<size_t>(n));
      else
        bytes.append(probe, static_cast<size_t>(n));
      if (n == 0) break;
      if (bytes.size() > maxBytes) throw tooLarge();
      if (!more(bytes)) break;
    }
  } catch (const std::bad_alloc&) {
    throw Error(file.string() + " を読み込むためのメモリが足りません");
  }
  return bytes;
}

// The bytes of a text file up to its first NUL (UTF-16 files whole, since
// their NUL bytes are half characters), counting lines on the way: a file of
// millions of line breaks is refused after its first megabytes.
std::string readTextBytes(const std::filesystem::path& file, const TextLimits& limits) {
  bool decided = false, utf16 = false, lastWasCr = false;
  size_t scanned = 0, lineEnds = 0;
  return readBlocks(file, limits.maxBytes, [&](std::string& bytes) {
    if (!decided) {
      if (bytes.size() < 2) return true;
      decided = true;
      utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    }
    if (utf16) return true;
    bool stop = false;
    size_t nul = bytes.find('\0', scanned);
    if (nul != std::string::npos) {
      bytes.resize(nul);
      stop = true;
    }
    for (size_t i = scanned; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\n') {
        if (!lastWasCr) ++lineEnds;
        lastWasCr = false;
      } else if (c == '\r') {
        ++lineEnds;
        lastWasCr = true;
      } else {
        lastWasCr = false;
      }
    }
    scanned = bytes.size();
    if (lineEnds > limits.maxLines) throwTooManyLines(file, limits);
    return !stop;
  });
}

}  // namespace

int openLongPath(const std::string& path, int flags) {
  if (path.size() < PATH_MAX) return ::open(path.c_str(), flags | O_CLOEXEC);
  // Pieces of whole names, each shorter than PATH_MAX, opened one from the other.
  int dir = path.front() == '/' ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : AT_FDCWD;
  if (dir == -1) return -1;
  size_t pos = path.front() == '/' ? 1 : 0;
  for (;;) {
    size_t end = path.size();
    if (end - pos >= PATH_MAX) {
      end = path.rfind('/', pos + PATH_MAX - 1);
      if (end == std::string::npos || end <= pos) {
        if (dir != AT_FDCWD) ::close(dir);
        errno = ENAMETOOLONG;  // one name longer than any file system takes
        return -1;
      }
    }
    const std::string piece = path.substr(pos, end - pos);
    const bool last = end == path.size();
    const int next = ::openat(dir, piece.c_str(), last ? flags | O_CLOEXEC : O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int err = errno;
    if (dir != AT_FDCWD) ::close(dir);
    if (next < 0 || last) {
      errno = err;
      return next;
    }
    dir = next;
    pos = end + 1;
  }
}

void requireRegularFile(const std::filesystem::path& file) {
  struct stat st {};
  int rc = ::stat(file.c_str(), &st);
  if (rc != 0 && errno == ENAMETOOLONG) {
    // O_PATH: looks at the file without opening it for reading.
    const int fd = openLongPath(file.native(), O_PATH);
    if (fd < 0) return;
    rc = ::fstat(fd, &st);
    ::close(fd);
  }
  if (rc == 0 && !S_ISREG(st.st_mode)) throwNotRegular(file);
}

std::string readFileBytes(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  return readBlocks(file, maxBytes, [](std::string&) { return true; });
}

std::vector<std::string> readLinesFile(const std::filesystem::path& file,
                                       const TextLimits& limits) {
  std::string bytes = readTextBytes(file, limits);
  checkLineCount(file, bytes, limits);
  try {
    return splitLines(bytes);
  } catch (const std::bad_alloc&) {
    throw Error(file.string() + " を読み込むためのメモリが足りません");
  }
}

std::vector<std::string> readTextDocument(const std::filesystem::path& file, std::string_view ext,
                                          const TextLimits& limits) {
  std::string text = readTextBytes(file, limits);
  try {
    bool isSjis = unicodeToSjis(text);
    checkLineCount(file, text, limits);
    // The detector and the converter see the joined form, CR LF after every line.
    text = normalizeLineBreaks(text);
    if (!isSjis && detectJcode(text) != kJcodeSjis) text = nkfConvert(text, "-s");
    if (ext == ".htm") text = stripTags(normalizeLineBreaks(text));
    return splitLines(text);
  } catch (const std::bad_alloc&) {
    throw Error(file.string() + " を読み込むためのメモリが足りません");
  }
}

}  // namespace zen::extract
