#include "search/keyword.h"

#include "platform/encoding.h"

#include <cstdio>

namespace zen::search {
namespace {

// The code point of the valid UTF-8 sequence at the start of `text` and its
// length, or length 0 when the bytes there are not valid UTF-8 (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, a
// value past U+10FFFF).
struct Decoded {
  char32_t codePoint = 0;
  std::size_t length = 0;
  std::size_t invalidLength = 1;  // how many bytes the invalid sequence spans
};

Decoded decodeOne(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char c = p[0];
  if (c < 0x80) return {c, 1, 1};
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return {};  // a continuation byte, C0/C1 or F5-FF: never a lead byte
  }
  std::size_t i = 1;
  for (; i <= need && i < n && (p[i] & 0xC0) == 0x80; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  Decoded bad;
  bad.invalidLength = i;
  if (i <= need) return bad;  // cut short
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad;
  return {cp, need + 1, need + 1};
}

std::string hexBytes(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s0x%02X", out.empty() ? "" : " ", b);
    out += buf;
  }
  return out;
}

std::string codePointText(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

}  // namespace

std::string KeywordProblem::describe() const {
  if (!bytes.empty()) return "the bytes " + hexBytes(bytes) + " (not UTF-8)";
  if (character.empty()) return "a lone surrogate " + codePointText(codePoint);
  return codePointText(codePoint) + " " + character;
}

KeywordConversion keywordToSjis(std::string_view utf8) {
  KeywordConversion result;
  std::string& out = result.sjis;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const Decoded d = decodeOne(utf8.substr(i));
    if (d.length == 0) {
      KeywordProblem problem;
      problem.offset = i;
      problem.bytes = std::string(utf8.substr(i, d.invalidLength));
      result.problem = problem;
      break;
    }
    const std::string_view character = utf8.substr(i, d.length);
    if (d.codePoint < 0x80) {
      out += character;  // ASCII is the same in Shift_JIS
    } else {
      // The converter writes "?" for a character it has no form for; "?"
      // itself is ASCII and handled above, so a "?" here is always a loss.
      const std::string sjis = platform::utf8ToCp932(character);
      if (sjis.empty() || sjis.find('?') != std::string::npos) {
        KeywordProblem problem;
        problem.offset = i;
        problem.character = std::string(character);
        problem.codePoint = d.codePoint;
        result.problem = problem;
        break;
      }
      out += sjis;
    }
    i += d.length;
  }
  if (result.problem) out.clear();
  return result;
}

KeywordConversion keywordToSjis(const QString& keyword) {
  // A lone surrogate has no UTF-8 form: QString would write a replacement
  // for it, which must not be taken for a character the user typed.
  for (qsizetype i = 0; i < keyword.size(); ++i) {
    const QChar c = keyword.at(i);
    if (c.isHighSurrogate() && i + 1 < keyword.size() && keyword.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    if (c.isSurrogate()) {
      KeywordConversion result;
      KeywordProblem problem;
      problem.offset = static_cast<std::size_t>(i);
      problem.codePoint = c.unicode();
      result.problem = problem;
      return result;
    }
  }
  KeywordConversion result = keywordToSjis(std::string_view(keyword.toStdString()));
  if (result.problem) {
    // Report the position as a QString index.
    const QByteArray utf8 = keyword.toUtf8();
    result.problem->offset = static_cast<std::size_t>(
        QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(result.problem->offset)).size());
  }
  return result;
}

QString keywordRefusal(const KeywordProblem& problem) {
  const QString what = problem.character.empty()
                           ? QString::fromStdString(problem.describe())
                           : QString::fromStdString(problem.character) + QStringLiteral(" (") +
                                 QString::fromStdString(problem.describe().substr(0, problem.describe().find(' '))) +
                                 QStringLiteral(")");
  return QStringLiteral("検索語の文字 ") + what +
         QStringLiteral(" は Shift_JIS にないため、検索できません。この文字を除いて検索してください。");
}

}  // namespace zen::search
