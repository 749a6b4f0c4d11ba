// Perl-style expression component: BMatch / BRegfree over Oniguruma with
// Perl syntax and Shift_JIS text.
#include "bregexp.h"

#include "search/matchonig.h"
#include "search/matchsjis.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#define BREGEXP_API extern "C" __attribute__((visibility("default")))

struct bregexp_private {
  std::string text;  // the pattern text as given, "m/.../flags"
  zen::onig::Regex regex;
  const char* start = nullptr;
  const char* end = nullptr;
};

namespace {

// Copies a message into the caller's buffer, cut at a character boundary so
// that a pattern quoted in it never ends in half a character.
void putMessage(char* msg, std::string_view text) {
  if (!msg) return;
  std::size_t n = 0;
  while (n < text.size()) {
    std::size_t len = zen::sjis::charLength(text.data() + n, text.data() + text.size());
    if (n + len > BREGEXP_MAX_ERROR_MESSAGE_LEN - 1) break;
    n += len;
  }
  std::memcpy(msg, text.data(), n);
  msg[n] = '\0';
}

struct Parsed {
  std::string body;
  unsigned options = 0;
  std::string error;
};

// "m/body/flags": the delimiter is the character after the optional "m"; the
// body runs to the last delimiter, so a pattern built as "m/" + text + "/"
// works even when the text holds the delimiter itself.
Parsed parse(std::string_view text) {
  Parsed p;
  std::size_t i = 0;
  if (i < text.size() && text[i] == 'm') ++i;
  if (i >= text.size()) {
    p.error = "pattern must have the form m/.../";
    return p;
  }
  unsigned char delimiter = static_cast<unsigned char>(text[i]);
  bool punctuation = delimiter > 0x20 && delimiter < 0x7F && delimiter != '\\' &&
                     !(delimiter >= '0' && delimiter <= '9') &&
                     !((delimiter | 0x20) >= 'a' && (delimiter | 0x20) <= 'z');
  if (!punctuation) {
    p.error = "pattern must have the form m/.../";
    return p;
  }
  const std::size_t bodyStart = ++i;
  std::size_t close = std::string_view::npos;
  while (i < text.size()) {  // by characters: the delimiter may be a second byte
    if (static_cast<unsigned char>(text[i]) == delimiter) close = i;
    i += zen::sjis::charLength(text.data() + i, text.data() + text.size());
  }
  if (close == std::string_view::npos) {
    p.error = "missing closing delimiter";
    return p;
  }
  p.body.assign(text.substr(bodyStart, close - bodyStart));
  for (char flag : text.substr(close + 1)) {
    switch (flag) {
      case 'i': p.options |= zen::onig::kIgnoreCase; break;
      case 'x': p.options |= zen::onig::kExtended; break;
      case 's': p.options |= zen::onig::kDotAll; break;
      case 'm': p.options |= zen::onig::kMultiLine; break;
      case 'k':  // Shift_JIS: always
      case 'g':  // one match per call anyway
      case 'o':  // prepared once anyway
        break;
      default: p.error = std::string("unknown option '") + flag + "'"; return p;
    }
  }
  return p;
}

BREGEXP* prepare(const char* str, char* msg) {
  std::string_view text(str);
  Parsed parsed = parse(text);
  if (!parsed.error.empty()) {
    putMessage(msg, parsed.error);
    return nullptr;
  }
  auto* priv = new bregexp_private;
  priv->text.assign(text);
  std::string error = priv->regex.compile(parsed.body.data(), parsed.body.data() + parsed.body.size(),
                                          zen::onig::Style::Perl, parsed.options);
  if (!error.empty()) {
    delete priv;
    putMessage(msg, error);
    return nullptr;
  }
  auto* rx = new BREGEXP{};
  rx->priv = priv;
  rx->parap = priv->text.data();
  rx->paraendp = priv->text.data() + priv->text.size();
  rx->startp = &priv->start;
  rx->endp = &priv->end;
  rx->nparens = 0;
  return rx;
}

bool preparedFrom(const BREGEXP* rx, const char* str) {
  std::size_t len = std::strlen(str);
  return static_cast<std::size_t>(rx->paraendp - rx->parap) == len && std::memcmp(rx->parap, str, len) == 0;
}

}  // namespace

BREGEXP_API int BMatch(const char* str, const char* target, const char* targetendp, BREGEXP** rxp, char* msg) {
  try {
    if (msg) msg[0] = '\0';
    if (!str || !rxp || !msg) {
      putMessage(msg, "invalid argument");
      return -1;
    }
    if (!target || !targetendp || targetendp < target) {
      putMessage(msg, "invalid target");
      return -1;
    }
    if (*rxp && !preparedFrom(*rxp, str)) {
      BRegfree(*rxp);
      *rxp = nullptr;
    }
    if (!*rxp) {
      *rxp = prepare(str, msg);
      if (!*rxp) return -1;
    }
    BREGEXP* rx = *rxp;
    rx->startp[0] = rx->endp[0] = nullptr;
    zen::onig::Found found = rx->priv->regex.search(target, targetendp);
    if (found.outcome == zen::onig::Found::Error) {
      putMessage(msg, found.message);
      return -1;
    }
    if (found.outcome == zen::onig::Found::NoMatch) return 0;
    rx->startp[0] = target + found.start;
    rx->endp[0] = target + found.end;
    return 1;
  } catch (const std::bad_alloc&) {
    putMessage(msg, "out of memory");
  } catch (...) {
    putMessage(msg, "internal error");
  }
  return -1;
}

BREGEXP_API void BRegfree(BREGEXP* rx) {
  if (!rx) return;
  delete rx->priv;
  delete rx;
}
