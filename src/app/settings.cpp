#include "app/settings.h"

#include "extract/cache.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string_view>

namespace zen::app {
namespace fs = std::filesystem;

namespace {

// Keys and sections, as they stand in the settings file.
constexpr const char* kSearch = "Search";
constexpr const char* kFile = "File";
constexpr const char* kPreviewSection = "Preview";
constexpr const char* kAction = "Action";
constexpr const char* kView = "View";

constexpr int kStyleBits = kBold | kItalic | kUnderline | kStrikeOut;

std::string extKey(int i) { return "ext" + std::to_string(i); }

std::string writeErrorText(const fs::path& file) { return file.string() + " に書き込めません"; }
std::string readErrorText(const fs::path& file) { return file.string() + " を読み込めません"; }

void readFont(const platform::IniFile& ini, const char* section, FontSpec& f, bool hasStyle) {
  // Only the four style bits count; any other bit in the file is ignored.
  if (hasStyle) f.style = ini.readInteger(section, "style", f.style) & kStyleBits;
  f.size = ini.readInteger(section, "size", f.size);
  f.face = ini.readString(section, "face", f.face);
  f.color = ini.readInteger(section, "color", f.color);
}

// Splits text the way every line list is split: the first NUL ends the text;
// CR, LF and CR LF each end a line; a last line without a break still counts.
std::vector<std::string> splitLines(std::string_view text) {
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// The whole file, or nullopt when it does not exist. Throws when it exists but
// cannot be read (a folder of that name, no permission).
std::optional<std::string> readWholeFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) throw Error(readErrorText(file));
  std::string bytes;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw Error(readErrorText(file));
  return bytes;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes a temporary file beside the target and renames it over the target,
// so the old file stays whole until the new one is complete.
void replaceFile(const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  fs::path target = file;
  if (fs::is_symlink(file, ec)) {
    fs::path resolved = fs::weakly_canonical(file, ec);
    if (!ec) target = resolved;
  }
  struct stat old {};
  bool hadOld = ::stat(target.c_str(), &old) == 0;

  int fd = -1;
  std::string tmp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = target.string() + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw Error(writeErrorText(file));

  bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  if (ok && hadOld && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    throw Error(writeErrorText(file));
  }
}

// A NUL byte would end the whole file on the next start and lose every later
// entry, so it never reaches the file.
std::string withoutNul(std::string s) {
  std::erase(s, '\0');
  return s;
}

void saveHistory(const fs::path& file, std::vector<std::string>& entries, bool folder) {
  if (entries.size() > kHistoryLimit) entries.resize(kHistoryLimit);
  std::string out;
  for (const std::string& entry : entries) {
    std::string e = withoutNul(entry);
    if (folder) {
      // One history line per entry: a line break inside a folder entry is kept
      // as 0x08. A lone CR or LF is kept the same way rather than splitting the
      // entry in two.
      std::string packed;
      packed.reserve(e.size());
      for (std::size_t i = 0; i < e.size(); ++i) {
        if (e[i] == '\r' || e[i] == '\n') {
          if (e[i] == '\r' && i + 1 < e.size() && e[i + 1] == '\n') ++i;
          packed.push_back('\x08');
        } else {
          packed.push_back(e[i]);
        }
      }
      e = std::move(packed);
    }
    out += e;
    out += "\r\n";
  }
  replaceFile(file, out);
}

bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

Options loadOptions(const platform::IniFile& ini, const std::string& documentsDir) {
  Options o;
  o.Shokifol = documentsDir;
  readFont(ini, "Memokeyfont", o.Memokeyfont, false);
  for (int i = 0; i < kFileTypeCount; ++i) o.ext[i] = ini.readBool(kFile, extKey(i), o.ext[i]);
  readFont(ini, "Memofont", o.Memofont, true);
  readFont(ini, "sboxfont", o.sboxfont, true);
  o.Recurse = ini.readBool(kSearch, "Recurse", o.Recurse);
  o.Histfirstonly = ini.readBool(kSearch, "Histfirstonly", o.Histfirstonly);
  o.noexty = ini.readBool(kSearch, "noexty", o.noexty);
  o.Casesense = ini.readBool(kSearch, "Casesense", o.Casesense);
  o.Zenhansense = ini.readBool(kSearch, "Zenhansense", o.Zenhansense);
  o.Sentakukey = ini.readBool(kAction, "Sentakukey", o.Sentakukey);
  o.Shokifol = ini.readString(kAction, "Shokifol", o.Shokifol);
  o.Buninfo = ini.readBool(kView, "Buninfo", o.Buninfo);
  o.Preview = ini.readBool(kView, "Preview", o.Preview);
  o.Regtype = ini.readBool(kSearch, "Regtype", o.Regtype);
  o.previewsize = ini.readInteger(kPreviewSection, "previewsize", o.previewsize);
  o.Reusetext = ini.readBool(kSearch, "Reusetext", o.Reusetext);
  return o;
}

std::optional<std::string> saveOptions(platform::IniFile& ini, const Options& o, int splitpos) {
  // Every key is tried even after one fails, so a passing fault loses as little
  // as possible; the first failure is what the user is told.
  std::optional<std::string> firstError;
  auto attempt = [&](auto&& write) {
    try {
      write();
    } catch (const std::exception&) {
      if (!firstError) firstError = writeErrorText(ini.path());
    }
  };
  auto putInt = [&](const char* s, const std::string& k, int v) { attempt([&] { ini.writeInteger(s, k, v); }); };
  auto putBool = [&](const char* s, const std::string& k, bool v) { attempt([&] { ini.writeBool(s, k, v); }); };
  auto putString = [&](const char* s, const std::string& k, const std::string& v) {
    attempt([&] { ini.writeString(s, k, v); });
  };

  putInt("Memofont", "size", o.Memofont.size);
  putString("Memofont", "face", o.Memofont.face);
  putInt("Memofont", "color", o.Memofont.color);
  putInt("Memofont", "style", o.Memofont.style & kStyleBits);
  putInt("sboxfont", "style", o.sboxfont.style & kStyleBits);
  putInt("sboxfont", "size", o.sboxfont.size);
  putString("sboxfont", "face", o.sboxfont.face);
  putInt("sboxfont", "color", o.sboxfont.color);
  for (int i = 0; i < kFileTypeCount; ++i) putBool(kFile, extKey(i), o.ext[i]);
  putInt(kView, "Splitpos", splitpos);
  putBool(kSearch, "Recurse", o.Recurse);
  putBool(kSearch, "Casesense", o.Casesense);
  putBool(kSearch, "Zenhansense", o.Zenhansense);
  putBool(kView, "Buninfo", o.Buninfo);
  putBool(kView, "Preview", o.Preview);
  putBool(kSearch, "Histfirstonly", o.Histfirstonly);
  putInt(kPreviewSection, "previewsize", o.previewsize);
  putInt("Memokeyfont", "size", o.Memokeyfont.size);
  putString("Memokeyfont", "face", o.Memokeyfont.face);
  putInt("Memokeyfont", "color", o.Memokeyfont.color);
  putBool(kSearch, "noexty", o.noexty);
  putBool(kAction, "Sentakukey", o.Sentakukey);
  putBool(kSearch, "Regtype", o.Regtype);
  putString(kAction, "Shokifol", o.Shokifol);
  putBool(kSearch, "Reusetext", o.Reusetext);
  return firstError;
}

std::vector<std::string> loadKeywordHistory(const fs::path& file) {
  std::optional<std::string> text = readWholeFile(file);
  if (!text) return {};
  return splitLines(*text);
}

std::vector<std::string> loadFolderHistory(const fs::path& file) {
  std::optional<std::string> text = readWholeFile(file);
  if (!text) return {};
  std::vector<std::string> entries = splitLines(*text);
  for (std::string& line : entries) {
    std::string e;
    e.reserve(line.size());
    for (char c : line) {
      if (c == '\x08')
        e += "\r\n";
      else
        e.push_back(c);
    }
    std::size_t b = 0, end = e.size();
    while (b < end && isBlank(e[b])) ++b;
    while (end > b && isBlank(e[end - 1])) --end;
    line = e.substr(b, end - b);
  }
  return entries;
}

void saveKeywordHistory(const fs::path& file, std::vector<std::string> entries) { saveHistory(file, entries, false); }

void saveFolderHistory(const fs::path& file, std::vector<std::string> entries) { saveHistory(file, entries, true); }

bool restoreMarkerExists(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec);
}

int settingsVersion(const platform::IniFile& ini) { return ini.readInteger("Zenbrix", "SettingsVersion", 0); }

void stampSettingsVersion(platform::IniFile& ini) { ini.writeInteger("Zenbrix", "SettingsVersion", kSettingsVersion); }

std::optional<std::string> makeSettingsFolder(const UserFiles& files) {
  try {
    platform::makeUserFolder(files.folder, false);
  } catch (const std::exception& e) {
    return std::string(e.what()) + "\n設定と履歴は保存されません。";
  }
  return std::nullopt;
}

UserFiles openUserFiles() {
  UserFiles files;
  files.ini = platform::settingsFile(".ini");
  files.keywordHistory = platform::settingsFile(".sls");
  files.folderHistory = platform::settingsFile(".fls");
  files.restoreMarker = platform::settingsFile(".rep");
  files.folder = platform::userFolders().settings;
  if (auto problem = makeSettingsFolder(files)) files.problems.push_back(*problem);
  if (settingsVersion(platform::IniFile(files.ini)) > kSettingsVersion) {
    files.settingsWritable = false;
    files.problems.push_back(files.ini.string() +
                             " は新しい版の Zenbrix が書いた設定ファイルです。\n"
                             "読める設定だけを使い、このファイルには書き込みません。");
  }
  try {
    extract::createCacheDir();
  } catch (const std::exception& e) {
    files.problems.push_back(std::string(e.what()) + "\n文書を検索できません。");
  }
  return files;
}

}  // namespace zen::app
