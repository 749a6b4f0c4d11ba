#include "mime_charset.h"

#include "family.h"
#include "platform/converters.h"
#include "platform/encoding.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>

namespace xdoc::text {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decoding into UTF-16 in the host's byte order with this thread's converter
// (platform/converters.h), written straight into the output string.
class Converter {
 public:
  explicit Converter(const char* from) : from_(from) {}

  bool ok() const { return converter() != zen::platform::kNoConverter; }

  // Appends `in` decoded; a byte sequence the source rejects gives U+FFFD and
  // the converter goes on one byte further.
  void run(std::string_view in, std::u16string& out) { zen::platform::decodeToUtf16(in, from_.c_str(), out); }

 private:
  iconv_t converter() const {
    return zen::platform::threadConverter(std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE",
                                          from_.c_str());
  }

  std::string from_;
};

bool iconvKnows(const std::string& name) { return Converter(name.c_str()).ok(); }

std::u16string viaIconv(std::string_view bytes, const char* name, const char* fallback = nullptr) {
  std::u16string out;
  Converter converter(name);
  if (converter.ok()) {
    converter.run(bytes, out);
    return out;
  }
  if (fallback) return viaIconv(bytes, fallback);
  // Nothing can read it: ASCII stays, the rest is unreadable.
  for (unsigned char c : bytes) out += c < 0x80 ? static_cast<char16_t>(c) : kReplacement;
  return out;
}

std::u16string utf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    out += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Zero bytes in the even or the odd places show UTF-16 text without a mark
// (its ASCII characters); Japanese UTF-16 without a mark is not recognised.
std::string utf16ByZeros(std::string_view bytes) {
  const std::size_t pairs = std::min<std::size_t>(bytes.size(), 4096) / 2;
  if (pairs < 2) return {};
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    even += bytes[2 * i] == 0;
    odd += bytes[2 * i + 1] == 0;
  }
  if (odd * 3 > pairs && even * 10 < pairs) return "UTF-16LE";
  if (even * 3 > pairs && odd * 10 < pairs) return "UTF-16BE";
  return {};
}

// Valid UTF-8, allowing a sequence cut by the end of the sample.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    if (c < 0x80)
      len = 1;
    else if (c >= 0xC2 && c <= 0xDF)
      len = 2;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4;
    else
      return false;
    for (std::size_t k = 1; k < len; ++k) {
      if (i + k >= s.size()) return true;
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

struct Reading {
  std::size_t bad = 0;   // bytes the encoding cannot have there
  std::size_t kana = 0;  // hiragana and katakana, the commonest Japanese characters
};

Reading asShiftJis(std::string_view s) {
  Reading r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
    if (!zen::platform::isSjisLead(c)) {
      ++r.bad;
      continue;
    }
    if (i + 1 >= s.size()) break;
    const auto t = static_cast<unsigned char>(s[i + 1]);
    if (t < 0x40 || t == 0x7F || t > 0xFC) {
      ++r.bad;
      continue;
    }
    if ((c == 0x82 && t >= 0x9F && t <= 0xF1) || (c == 0x83 && t >= 0x40 && t <= 0x96)) ++r.kana;
    ++i;
  }
  return r;
}

Reading asEucJp(std::string_view s) {
  Reading r;
  auto high = [](unsigned char b) { return b >= 0xA1 && b <= 0xFE; };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) continue;
    const std::size_t need = c == 0x8F ? 2 : 1;
    if (i + need >= s.size()) break;
    const auto t = static_cast<unsigned char>(s[i + 1]);
    if (c == 0x8E) {
      if (t >= 0xA1 && t <= 0xDF)
        ++i;
      else
        ++r.bad;
    } else if (c == 0x8F) {
      if (high(t) && high(static_cast<unsigned char>(s[i + 2])))
        i += 2;
      else
        ++r.bad;
    } else if (high(c) && high(t)) {
      if (c == 0xA4 || c == 0xA5) ++r.kana;
      ++i;
    } else {
      ++r.bad;
    }
  }
  return r;
}

}  // namespace

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string readWhole(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxDocumentBytes) throw Error(path.string() + " は大きすぎて読めません");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path.string() + " を開けません");
  std::string bytes;
  if (!ec) bytes.reserve(static_cast<std::size_t>(size));
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.append(buf, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxDocumentBytes) throw Error(path.string() + " は大きすぎて読めません");
  }
  if (in.bad()) throw Error(path.string() + " を読めません");
  return bytes;
}

std::string charsetFor(std::string_view label) {
  std::string name = lower(label);
  const auto notSpace = [](char c) { return c != ' ' && c != '\t' && c != '"' && c != '\''; };
  name.erase(name.begin(), std::find_if(name.begin(), name.end(), notSpace));
  name.erase(std::find_if(name.rbegin(), name.rend(), notSpace).base(), name.end());
  if (name.empty()) return {};
  struct Alias {
    const char* label;
    const char* charset;
  };
  static const Alias kAliases[] = {
      {"shift_jis", "CP932"},
      {"shift-jis", "CP932"},
      {"sjis", "CP932"},
      {"x-sjis", "CP932"},
      {"ms_kanji", "CP932"},
      {"ms-kanji", "CP932"},
      {"csshiftjis", "CP932"},
      {"windows-31j", "CP932"},
      {"cswindows31j", "CP932"},
      {"cp932", "CP932"},
      {"ms932", "CP932"},
      {"x-ms-cp932", "CP932"},
      {"sjis-win", "CP932"},
      {"sjis-open", "CP932"},
      {"ibm-943", "CP932"},
      {"iso-2022-jp", "ISO-2022-JP"},
      {"csiso2022jp", "ISO-2022-JP"},
      {"iso-2022-jp-1", "ISO-2022-JP"},
      {"iso-2022-jp-2", "ISO-2022-JP"},
      {"csiso2022jp2", "ISO-2022-JP"},
      {"iso-2022-jp-3", "ISO-2022-JP"},
      {"iso-2022-jp-2004", "ISO-2022-JP"},
      {"iso-2022-jp-ms", "ISO-2022-JP"},
      {"cp50220", "ISO-2022-JP"},
      {"cp50221", "ISO-2022-JP"},
      {"cp50222", "ISO-2022-JP"},
      {"jis", "ISO-2022-JP"},
      {"euc-jp", "EUC-JP"},
      {"eucjp", "EUC-JP"},
      {"x-euc-jp", "EUC-JP"},
      {"x-euc", "EUC-JP"},
      {"cseucpkdfmtjapanese", "EUC-JP"},
      {"euc-jp-ms", "EUC-JP"},
      {"eucjp-ms", "EUC-JP"},
      {"eucjp-win", "EUC-JP"},
      {"eucjp-open", "EUC-JP"},
      {"cp51932", "EUC-JP"},
      {"utf-8", "UTF-8"},
      {"utf8", "UTF-8"},
      {"unicode-1-1-utf-8", "UTF-8"},
      {"x-unicode20utf8", "UTF-8"},
      {"utf-16", "UTF-16"},
      {"unicode", "UTF-16LE"},
      {"csunicode", "UTF-16LE"},
      {"ucs-2", "UTF-16LE"},
      {"utf-16le", "UTF-16LE"},
      {"utf-16be", "UTF-16BE"},
      {"unicodefffe", "UTF-16BE"},
      // As browsers read them: the Windows superset of Latin-1.
      {"us-ascii", "WINDOWS-1252"},
      {"ascii", "WINDOWS-1252"},
      {"ansi_x3.4-1968", "WINDOWS-1252"},
      {"iso-8859-1", "WINDOWS-1252"},
      {"iso_8859-1", "WINDOWS-1252"},
      {"latin1", "WINDOWS-1252"},
      {"l1", "WINDOWS-1252"},
      {"cp819", "WINDOWS-1252"},
      {"ibm819", "WINDOWS-1252"},
      {"windows-1252", "WINDOWS-1252"},
      {"cp1252", "WINDOWS-1252"},
      {"x-cp1252", "WINDOWS-1252"},
  };
  for (const Alias& a : kAliases)
    if (name == a.label) return a.charset;
  // Labels are plain names; anything else is not handed to iconv.
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':')) return {};
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return iconvKnows(upper) ? upper : std::string();
}

std::string detect(std::string_view bytes) {
  if (startsWith(bytes, "\xEF\xBB\xBF")) return "UTF-8";
  if (startsWith(bytes, "\xFF\xFE")) return "UTF-16LE";
  if (startsWith(bytes, "\xFE\xFF")) return "UTF-16BE";
  if (std::string wide = utf16ByZeros(bytes); !wide.empty()) return wide;
  // A megabyte tells the encoding as well as the whole would.
  const std::string_view sample = bytes.substr(0, std::size_t{1} << 20);
  bool high = false, escape = false;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const auto c = static_cast<unsigned char>(sample[i]);
    if (c >= 0x80) high = true;
    if (c == 0x1B && i + 1 < sample.size() && (sample[i + 1] == '$' || sample[i + 1] == '(')) escape = true;
  }
  if (escape) return "ISO-2022-JP";
  if (!high || validUtf8(sample)) return "UTF-8";
  const Reading sjis = asShiftJis(sample), euc = asEucJp(sample);
  if (euc.bad < sjis.bad) return "EUC-JP";
  if (sjis.bad < euc.bad) return "CP932";
  // Both read it without a fault: EUC-JP kana read as Shift_JIS are
  // half-width katakana, so kana in the EUC-JP reading tell it.
  return euc.kana > sjis.kana ? "EUC-JP" : "CP932";
}

std::u16string decode(std::string_view bytes, std::string_view charset) {
  if (charset.empty()) return decode(bytes, detect(bytes));
  // Straight into UTF-16: a whole document is decoded without a copy between.
  if (charset == "CP932") return viaIconv(bytes, "CP932");
  if (charset == "UTF-8") {
    if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return viaIconv(bytes, "UTF-8");
  }
  if (charset == "UTF-16" || charset == "UTF-16LE" || charset == "UTF-16BE") {
    bool big = charset == "UTF-16BE";
    if (startsWith(bytes, "\xFF\xFE") && charset != "UTF-16BE") {
      big = false;
      bytes.remove_prefix(2);
    } else if (startsWith(bytes, "\xFE\xFF") && charset != "UTF-16LE") {
      big = true;
      bytes.remove_prefix(2);
    } else if (charset == "UTF-16") {
      big = utf16ByZeros(bytes) == "UTF-16BE";
    }
    return utf16(bytes, big);
  }
  if (charset == "ISO-2022-JP") return zen::platform::decodeIso2022Jp(bytes);
  // eucJP-ms has the NEC and IBM extension characters that plain EUC-JP lacks.
  if (charset == "EUC-JP") return viaIconv(bytes, "EUC-JP-MS", "EUC-JP");
  if (charset == "WINDOWS-1252") return viaIconv(bytes, "CP1252", "ISO-8859-1");
  return viaIconv(bytes, std::string(charset).c_str());
}

void dropNul(std::u16string& text) { std::erase(text, u'\0'); }

}  // namespace xdoc::text
