#include "extract/textreader.h"

#include "extract/linetext.h"

#include "extract/jcode.h"
#include "platform/encoding.h"
#include "platform/errors.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zen::extract {
namespace {

std::string_view beforeNul(std::string_view text) { return text.substr(0, text.find('\0')); }

void cutAtNul(std::string& text) {
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
}

// The first CR or LF in [p, end), or end. Sixteen bytes at a time where the
// processor has SSE2 (every x86-64 does).
const char* findBreak(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// Calls line(begin, length) for every line of `text` by the splitting rule.
template <class F>
void forEachLine(std::string_view text, F&& line) {
  text = beforeNul(text);
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t j = static_cast<size_t>(findBreak(p + i, p + n) - p);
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
  throw Error(file.string() + " は行が多すぎて読み込めません (" + std::to_string(limits.maxLines) + " 行まで)");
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

// What the converter gives for each character of the Basic Multilingual Plane
// (one byte below 0x100, else the two bytes), learnt once from the converter
// itself, so that a UTF-8 text costs a table look-up per character instead of
// the converter's way through UCS-4. The converter is stateless for this pair,
// so a text's conversion is its characters' conversions one after another.
struct SjisTable {
  std::vector<std::uint16_t> code;
  bool usable = false;
};

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

const SjisTable& sjisTable() {
  static const SjisTable table = [] {
    SjisTable t;
    t.code.assign(0x10000, 0);
    // In groups: the converter starts over after every character it cannot
    // map, and would go through the whole rest of one long text each time.
    constexpr char32_t kGroup = 16;
    std::string group;
    for (char32_t first = 1; first < 0x10000; first += kGroup) {
      const char32_t last = std::min<char32_t>(first + kGroup, 0x10000);
      group.clear();
      for (char32_t c = first; c < last; ++c)
        if (c < 0xD800 || c > 0xDFFF) appendUtf8(group, c);
      if (group.empty()) continue;
      const std::string out = platform::utf8ToCp932(group);
      size_t k = 0;
      for (char32_t c = first; c < last; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (k >= out.size()) return t;
        const auto b = static_cast<unsigned char>(out[k]);
        if (platform::isSjisLead(b)) {
          if (k + 1 >= out.size()) return t;
          t.code[c] = static_cast<std::uint16_t>(b << 8 | static_cast<unsigned char>(out[k + 1]));
          k += 2;
        } else {
          t.code[c] = b;
          k += 1;
        }
      }
      if (k != out.size()) return t;
    }
    // Every character accounted for, and the converter really is there.
    t.usable = t.code[u'A'] == 'A' && t.code[u'あ'] == 0x82A0;
    return t;
  }();
  return table;
}

// What became of a text offered to tableUtf8ToSjis.
enum class Utf8 {
  Converted,  // strict UTF-8, now Shift_JIS
  NotUtf8,    // not strict UTF-8 (isValidUtf8)
  Unserved,   // strict UTF-8 the table cannot serve: no converter, or a
              // character beyond the Basic Multilingual Plane
};

// Checks `s` for strict UTF-8 and turns it into Shift_JIS through the table in
// the same pass, giving what platform::utf8ToCp932 gives. `out` is set only
// for Converted.
Utf8 tableUtf8ToSjis(std::string_view s, std::string& out) {
  const SjisTable& table = sjisTable();
  if (!table.usable) return isValidUtf8(s) ? Utf8::Unserved : Utf8::NotUtf8;
  // A Shift_JIS text fails at once: its first few kilobytes are looked at
  // before the output (as large as the text) is made.
  size_t head = std::min<size_t>(s.size(), 4096);
  while (head < s.size() && (static_cast<unsigned char>(s[head]) & 0xC0) == 0x80) ++head;
  if (!isValidUtf8(s.substr(0, head))) return Utf8::NotUtf8;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  std::string text;
  text.resize(n);  // never longer: two or three bytes become at most two
  char* o = text.data();
  size_t i = 0;
  auto cont = [&](size_t k) { return (p[k] & 0xC0) == 0x80; };
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      ++i;
      continue;
    }
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      if (n - i < 2 || !cont(i + 1)) return Utf8::NotUtf8;
      cp = (c & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      if (n - i < 3 || p[i + 1] < lo || p[i + 1] > hi || !cont(i + 2)) return Utf8::NotUtf8;
      cp = (c & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
      i += 3;
    } else {
      return isValidUtf8(s.substr(i)) ? Utf8::Unserved : Utf8::NotUtf8;
    }
    const std::uint16_t code = table.code[cp];
    if (code > 0xFF) *o++ = static_cast<char>(code >> 8);
    *o++ = static_cast<char>(code & 0xFF);
  }
  text.resize(static_cast<size_t>(o - text.data()));
  out.swap(text);
  return Utf8::Converted;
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
    std::string converted;
    if (tableUtf8ToSjis(s.substr(3), converted) != Utf8::Converted) converted = platform::utf8ToCp932(s.substr(3));
    text.swap(converted);
    return true;
  }
  if (hasNonAscii(s)) {
    std::string converted;
    const Utf8 result = tableUtf8ToSjis(s, converted);
    if (result == Utf8::NotUtf8) return false;
    if (result == Utf8::Unserved) converted = platform::utf8ToCp932(s);
    text.swap(converted);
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
void readBlocks(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& bytes, More&& more) {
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
    return Error(file.string() + " は大きすぎて読み込めません (" + std::to_string(maxBytes) + " バイトまで)");
  };
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) throw tooLarge();

  bytes.clear();
  try {
    // Two bytes more: room for the CR LF the text reader adds after a last
    // line without one, so that a large text is not moved for it.
    bytes.reserve(static_cast<size_t>(st.st_size) + 2);
    // Blocks of a few megabytes, so that a reader can stop early. The size is
    // only a hint: the file may grow while it is read, and some files (/proc)
    // report none.
    constexpr size_t kBlock = size_t{4} << 20;
    char probe[65536];
    // A buffer kept from a larger file is filled only up to this file's size;
    // the read after that, which should find the end, goes to the probe.
    const size_t expected = static_cast<size_t>(st.st_size);
    bool pastSize = false;
    while (true) {
      size_t have = bytes.size();
      if (have > expected) pastSize = true;
      size_t room = bytes.capacity() - have;
      if (!pastSize) room = std::min(room, expected - have);
      bool intoSpare = room > 0;
      size_t want = intoSpare ? std::min(room, kBlock) : sizeof probe;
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
}

// The number of CR and LF bytes: at least the number of line ends among them.
size_t countBreakBytes(const char* p, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) count += (p[i] == '\r') | (p[i] == '\n');
  return count;
}

// The bytes of a text file up to its first NUL (UTF-16 files whole, since
// their NUL bytes are half characters), counting lines on the way: a file of
// millions of line breaks is refused after its first megabytes.
void readTextBytes(const std::filesystem::path& file, const TextLimits& limits, std::string& out) {
  bool decided = false, utf16 = false, lastWasCr = false, exact = false;
  size_t scanned = 0, counted = 0, lineEnds = 0;
  readBlocks(file, limits.maxBytes, out, [&](std::string& bytes) {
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
    // A text has no more line ends than bytes, nor more than CR and LF
    // bytes; they are told apart only once both bounds pass the limit.
    if (!exact) {
      if (bytes.size() <= limits.maxLines) {
        scanned = bytes.size();
        return !stop;
      }
      lineEnds += countBreakBytes(bytes.data() + counted, bytes.size() - counted);
      counted = bytes.size();
      if (lineEnds <= limits.maxLines) {
        scanned = bytes.size();
        return !stop;
      }
      exact = true;
      lineEnds = 0;
      scanned = 0;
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

namespace {

// A thread's buffers, kept from one file to the next so that a file of the
// usual size costs no allocation for its bytes. One that grew past this for a
// large file is given back once the file is done.
constexpr size_t kKeptBuffer = size_t{4} << 20;

struct ThreadBuffers {
  std::string bytes;   // the file as read, then as Shift_JIS
  std::string joined;  // the joined form
};

ThreadBuffers& threadBuffers() {
  thread_local ThreadBuffers buffers;
  return buffers;
}

void giveBackIfLarge(std::string& buffer) {
  if (buffer.capacity() > kKeptBuffer)
    std::string().swap(buffer);
  else
    buffer.clear();
}

// Gives back the buffers' memory however the reading ends.
struct BufferRelease {
  ThreadBuffers& buffers;
  ~BufferRelease() {
    giveBackIfLarge(buffers.bytes);
    giveBackIfLarge(buffers.joined);
  }
};

// The joined form of `text` in `out`, in one pass that also counts the lines;
// `text` is left empty. A text already in that form (CR LF after every line,
// perhaps not after the last) becomes `out` without a copy. Throws past the
// line limit before anything of a line list is built.
size_t joinText(std::string& text, std::string& out, std::vector<std::uint32_t>& starts,
                const std::filesystem::path& file, const TextLimits& limits) {
  text.resize(beforeNul(text).size());
  starts.clear();
  const char* p = text.data();
  const char* const end = p + text.size();
  size_t lines = 0;
  auto countLine = [&](size_t start) {
    if (++lines > limits.maxLines) throwTooManyLines(file, limits);
    starts.push_back(static_cast<std::uint32_t>(start));
  };
  // As long as the text is in the joined form, nothing is copied.
  while (p < end) {
    const char* q = findBreak(p, end);
    if (q == end) {
      countLine(static_cast<size_t>(p - text.data()));
      text.append("\r\n", 2);  // the reader left room for it
      p = end;
      break;
    }
    if (*q != '\r' || q + 1 == end || q[1] != '\n') break;
    countLine(static_cast<size_t>(p - text.data()));
    p = q + 2;
  }
  if (p >= end) {
    out.swap(text);
    text.clear();
    return lines;
  }
  out.clear();
  // Each line gains at most two bytes; the usual text gains a few in all.
  out.reserve(text.size() + text.size() / 32 + 2);
  out.append(text.data(), static_cast<size_t>(p - text.data()));
  while (p < end) {
    const char* q = findBreak(p, end);
    countLine(out.size());
    out.append(p, static_cast<size_t>(q - p));
    out.append("\r\n", 2);
    p = q;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
  text.clear();
  return lines;
}

}  // namespace

LineText linesOfText(std::string text, const std::filesystem::path& file, const TextLimits& limits) {
  try {
    std::string joined;
    std::vector<std::uint32_t> starts;
    joinText(text, joined, starts, file, limits);
    return LineText::fromJoined(std::move(joined), std::move(starts));
  } catch (const std::bad_alloc&) {
    throw Error(file.string() + " を読み込むためのメモリが足りません");
  }
}

LineText readLinesFile(const std::filesystem::path& file, const TextLimits& limits) {
  std::string bytes;
  readTextBytes(file, limits, bytes);
  return linesOfText(std::move(bytes), file, limits);
}

LineText readTextDocument(const std::filesystem::path& file, std::string_view ext, const TextLimits& limits) {
  ThreadBuffers& buffers = threadBuffers();
  const BufferRelease release{buffers};
  std::string& text = buffers.bytes;
  readTextBytes(file, limits, text);
  try {
    bool isSjis = unicodeToSjis(text);
    // The detector and the converter see the joined form, CR LF after every line.
    std::vector<std::uint32_t> starts;
    joinText(text, buffers.joined, starts, file, limits);
    giveBackIfLarge(text);
    if (!isSjis && detectJcode(buffers.joined) != kJcodeSjis) {
      // Taken out of the thread's buffer: without the component, its stand-in
      // reports to the user from in here, and the window may read another
      // text meanwhile.
      const std::string joined = std::move(buffers.joined);
      buffers.joined.clear();
      std::string converted = nkfConvert(joined, "-s");
      if (ext == ".htm") converted = stripTags(normalizeLineBreaks(converted));
      return LineText::fromText(converted);
    }
    if (ext == ".htm") return LineText::fromText(stripTags(buffers.joined));
    // The text leaves the thread's buffer whole: it is the document's text now.
    return LineText::fromJoined(std::move(buffers.joined), std::move(starts));
  } catch (const std::bad_alloc&) {
    throw Error(file.string() + " を読み込むためのメモリが足りません");
  }
}

}  // namespace zen::extract
