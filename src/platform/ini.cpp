#include "platform/ini.h"

#include "platform/errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

namespace zen::platform {
namespace {

// Strings come back through a 2,048-byte buffer, so at most 2,047 bytes.
constexpr std::size_t kMaxValueBytes = 2047;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// Cuts at the first NUL (the value travels as a C string) and at the buffer
// size, backing up to the start of a UTF-8 character the cut would split.
std::string cutValue(std::string_view s) {
  if (auto nul = s.find('\0'); nul != std::string_view::npos) s = s.substr(0, nul);
  if (s.size() <= kMaxValueBytes) return std::string(s);
  std::size_t end = kMaxValueBytes;
  auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
  std::size_t back = end;
  while (back > 0 && end - back < 3 && continuation(back)) --back;
  // Only back up when a lead byte really starts the split character; stray
  // continuation bytes of a broken file are cut where they stand.
  if (back < end && !continuation(back) && (static_cast<unsigned char>(s[back]) & 0xC0) == 0xC0) end = back;
  return std::string(s.substr(0, end));
}

// One line of the file, kept with its own line ending so that a rewrite leaves
// every line it does not touch byte for byte as it was.
struct Line {
  std::string text;
  std::string eol;
};

struct Document {
  std::vector<Line> lines;
  std::string eol = "\n";  // for lines the writer adds
};

Document load(const std::filesystem::path& file) {
  Document doc;
  std::string bytes;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return doc;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) bytes.clear();  // unreadable (a folder, an I/O error): empty
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  bool eolChosen = false;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find_first_of("\r\n", pos);
    Line line;
    if (nl == std::string::npos) {
      line.text = bytes.substr(pos);
      pos = bytes.size();
    } else {
      line.text = bytes.substr(pos, nl - pos);
      std::size_t len = (bytes[nl] == '\r' && nl + 1 < bytes.size() && bytes[nl + 1] == '\n') ? 2 : 1;
      line.eol = bytes.substr(nl, len);
      pos = nl + len;
      if (!eolChosen) {
        doc.eol = line.eol;
        eolChosen = true;
      }
    }
    doc.lines.push_back(std::move(line));
  }
  return doc;
}

// The text of a line as the parser sees it (a UTF-8 byte-order mark on the
// first line is no part of the first name).
std::string_view content(const Document& doc, std::size_t i) {
  std::string_view t = doc.lines[i].text;
  if (i == 0 && t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
  return t;
}

// The section name of a header line "[name]", or nothing.
std::optional<std::string_view> sectionName(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  std::size_t close = line.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trim(line.substr(1, close - 1));
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> keyLine(std::string_view line) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  KeyLine k{trim(line.substr(0, eq)), trim(line.substr(eq + 1))};
  if (k.key.empty()) return std::nullopt;
  return k;
}

// Where a section lies: its header line and one past its last line.
struct SectionRange {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionRange> findSection(const Document& doc, std::string_view section) {
  section = trim(section);
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    auto name = sectionName(content(doc, i));
    if (!name || !sameName(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < doc.lines.size() && !sectionName(content(doc, end))) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> findKey(const Document& doc, const SectionRange& range, std::string_view key) {
  key = trim(key);
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    auto k = keyLine(content(doc, i));
    if (k && sameName(k->key, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> lookup(const std::filesystem::path& file, std::string_view section, std::string_view key) {
  Document doc = load(file);
  auto range = findSection(doc, section);
  if (!range) return std::nullopt;
  auto at = findKey(doc, *range, key);
  if (!at) return std::nullopt;
  std::string_view value = keyLine(content(doc, *at))->value;
  // A value wrapped in a matching pair of quotes loses them.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

[[noreturn]] void cannotWrite(const std::filesystem::path& file) { throw Error(file.string() + " に書き込めません"); }

// Replaces the file in one step: the new text goes to a temporary file in the
// same folder, reaches the disk, and is renamed over the old file, so a crash
// leaves either the old settings or the new ones, never half a file.
void store(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::path target = file;
  std::error_code ec;
  if (std::filesystem::is_symlink(file, ec)) {
    auto resolved = std::filesystem::weakly_canonical(file, ec);
    if (!ec) target = resolved;
  }
  // A read-only settings file is not written, as on Windows.
  struct stat st {};
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0)) cannotWrite(file);

  std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) cannotWrite(file);
  auto fail = [&]() {
    ::close(fd);
    ::unlink(name.data());
    cannotWrite(file);
  };
  mode_t mode = exists ? (st.st_mode & 07777) : 0644;
  if (!exists) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail();
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail();
  if (::close(fd) != 0) {
    ::unlink(name.data());
    cannotWrite(file);
  }
  if (::rename(name.data(), target.c_str()) != 0) {
    ::unlink(name.data());
    cannotWrite(file);
  }
}

std::string serialize(const Document& doc) {
  std::string out;
  for (const auto& l : doc.lines) {
    out += l.text;
    out += l.eol;
  }
  return out;
}

}  // namespace

bool parseProfileInteger(std::string_view text, int& value) {
  text = trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  bool hex = false;
  if (!text.empty() && text.front() == '$') {
    hex = true;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  std::int64_t result;
  if (hex) {
    // Hexadecimal spells the 32 bits of the integer: "$FFFFFFFF" is -1.
    result = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    if (negative) result = -result;
    if (result > INT_MAX) return false;  // "-$80000000"
  } else {
    result = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (result < INT_MIN || result > INT_MAX) return false;
  }
  value = static_cast<int>(result);
  return true;
}

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
  auto value = lookup(file_, section, key);
  return cutValue(value ? std::string_view(*value) : def);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
  auto value = lookup(file_, section, key);
  int n;
  if (!value || !parseProfileInteger(cutValue(*value), n)) return def;
  return n;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  section = trim(section);
  key = trim(key);
  // A line break inside a value would start a new line of the file and could
  // plant a key or a section there; it is written as a blank instead.
  std::string clean(value);
  for (char& c : clean)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';

  Document doc = load(file_);
  std::string newLine = std::string(key) + "=" + clean;
  auto range = findSection(doc, section);
  if (range) {
    if (auto at = findKey(doc, *range, key)) {
      // The key keeps its spelling; only its value changes.
      std::string& text = doc.lines[*at].text;
      std::string_view oldKey = keyLine(content(doc, *at))->key;
      std::size_t keyEnd = static_cast<std::size_t>(oldKey.data() - text.data()) + oldKey.size();
      text = text.substr(0, keyEnd) + "=" + clean;
    } else {
      // After the last non-blank line of the section, so the blank line that
      // parts it from the next section stays where it is.
      std::size_t insert = range->end;
      while (insert > range->header + 1 && trim(content(doc, insert - 1)).empty()) --insert;
      if (doc.lines[insert - 1].eol.empty()) doc.lines[insert - 1].eol = doc.eol;
      doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insert), Line{newLine, doc.eol});
    }
  } else {
    if (!doc.lines.empty()) {
      if (doc.lines.back().eol.empty()) doc.lines.back().eol = doc.eol;
      if (!trim(content(doc, doc.lines.size() - 1)).empty()) doc.lines.push_back(Line{"", doc.eol});
    }
    doc.lines.push_back(Line{"[" + std::string(section) + "]", doc.eol});
    doc.lines.push_back(Line{newLine, doc.eol});
  }
  store(file_, serialize(doc));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
  writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

}  // namespace zen::platform
