// What the fuzz targets share: taking the fuzzer's bytes apart, a scratch file
// for readers that take a path, and a check that reports a broken promise the
// way a crash is reported (so libFuzzer keeps the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <iconv.h>
#include <unistd.h>

namespace zen::fuzz {

// A reader promised something its output does not keep.
#define ZEN_FUZZ_CHECK(cond)                                                        \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// glibc loads a converter module at iconv_open and unloads it soon after the
// last iconv_close, so readers that open a converter per call spend most of a
// fuzzer's time in dlopen. Holding one descriptor per module keeps them loaded.
// Never freed, so the leak check at exit still sees them.
inline const std::vector<iconv_t>* const kResidentConverters = [] {
  auto* held = new std::vector<iconv_t>;
  for (const char* code : {"CP932",     "EUC-JP",      "EUC-JP-MS", "ISO-2022-JP", "ISO-2022-JP-3", "CP1252",
                           "CP437",     "MACINTOSH",   "CP949",     "CP936",       "CP950",         "CP1250",
                           "CP1251",    "CP1253",      "CP1254",    "CP1255",      "CP1256",        "CP1257",
                           "CP1258",    "CP874",       "KOI8-R",    "ISO-8859-2",  "ISO-8859-15",   "UTF-7",
                           "SHIFT_JIS", "ISO-2022-KR", "GB18030",   "BIG5",        "EUC-KR"})
    if (iconv_t cd = iconv_open("UTF-8", code); cd != reinterpret_cast<iconv_t>(-1)) held->push_back(cd);
  return held;
}();

// The fuzzer's bytes: choices taken from the front, the rest as the document.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  // One byte of choices; 0 once the input is used up.
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }

  // The bytes up to the first `separator` (which is consumed), or all the rest.
  std::string_view until(char separator) {
    const std::size_t at = rest_.find(separator);
    std::string_view part = rest_.substr(0, at);
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
    return part;
  }

  // A block led by its length (32-bit little-endian); a length past the end
  // takes what is left. Binary streams cannot be split at a separator byte.
  std::string_view chunk() {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= std::uint32_t{byte()} << (8 * i);
    std::string_view part = rest_.substr(0, length);
    rest_.remove_prefix(part.size());
    return part;
  }

  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// A file for readers that take a path, on a memory file system where there is
// one. One folder per process, removed when the process ends normally;
// scripts/fuzz points ZEN_FUZZ_SCRATCH at a folder it removes itself, for the
// runs that end in a crash.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name) {
    std::filesystem::path base;
    if (const char* dir = std::getenv("ZEN_FUZZ_SCRATCH"); dir && *dir)
      base = dir;
    else if (std::filesystem::is_directory("/dev/shm"))
      base = "/dev/shm";
    else
      base = std::filesystem::temp_directory_path();
    dir_ = base / ("zenbrix-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = dir_ / name;
  }
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Replaces the file's bytes and returns its path.
  const std::filesystem::path& write(std::string_view bytes) const {
    put(path_, bytes);
    return path_;
  }
  // Another file in the same folder (a reader that chooses by extension).
  std::filesystem::path write(const std::string& name, std::string_view bytes) const {
    std::filesystem::path file = dir_ / name;
    put(file, bytes);
    return file;
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  static void put(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "cannot write the scratch file %s\n", file.c_str());
      std::abort();
    }
  }

  std::filesystem::path dir_;
  std::filesystem::path path_;
};

// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or values
// past U+10FFFF).
inline bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace zen::fuzz
