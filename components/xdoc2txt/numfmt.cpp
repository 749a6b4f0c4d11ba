// Spreadsheet numbers as the cell shows them, where that is cheap to tell:
// dates and times (with Japanese eras and weekdays), fixed decimals, thousands
// separators, percentages and literal text around the number. Anything else
// (fractions, scientific notation, digits mixed with literals) shows as
// General, the way the formula bar shows it. One engine for the Office XML
// and the Excel 97-2003 workbooks, so both show a number alike.
#include "numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace xdoc::numfmt {

namespace {

// ---------------------------------------------------------------- General

std::string general(double v) {
  if (v == 0) return "0";
  char buf[64];
  if (std::fabs(v) < 1e15 && v == std::floor(v))
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.15G", v);
  return buf;
}

// ---------------------------------------------------------------- tokens

enum class Tok : std::uint8_t { Literal, Digit, Point, Comma, Percent, Exponent, At, General, Date, AmPm };

struct Token {
  Tok kind;
  std::string text = {};  // Literal: its text; AmPm: "AM/PM" or "A/P" as written
  char letter = 0;        // Date: y m d h s g e a; Digit: 0 # ?
  int count = 0;          // Date: how many letters
  bool elapsed = false;   // Date: [h], [m], [s]
};

bool startsWithNoCase(std::string_view s, std::size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = s[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

void addLiteral(std::vector<Token>& tokens, std::string_view text) {
  if (!tokens.empty() && tokens.back().kind == Tok::Literal)
    tokens.back().text += text;
  else
    tokens.push_back({Tok::Literal, std::string(text)});
}

char lowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const char lc = lowerLetter(c);
    if (c == '"') {
      const std::size_t close = s.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? s.size() : close;
      addLiteral(tokens, s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\\' && i + 1 < s.size()) {
      const std::size_t n = utf8Length(static_cast<unsigned char>(s[i + 1]));
      addLiteral(tokens, s.substr(i + 1, n));
      i += 1 + n;
    } else if ((c == '_' || c == '*') && i + 1 < s.size()) {
      i += 1 + utf8Length(static_cast<unsigned char>(s[i + 1]));  // padding
    } else if (c == '[') {
      const std::size_t close = s.find(']', i);
      const std::size_t end = close == std::string_view::npos ? s.size() : close;
      const std::string_view inner = s.substr(i + 1, end - i - 1);
      if (!inner.empty() && inner.find_first_not_of(inner[0]) == std::string_view::npos &&
          (lowerLetter(inner[0]) == 'h' || lowerLetter(inner[0]) == 'm' || lowerLetter(inner[0]) == 's')) {
        tokens.push_back({Tok::Date, {}, lowerLetter(inner[0]), static_cast<int>(inner.size()), true});
      } else if (!inner.empty() && inner[0] == '$') {
        addLiteral(tokens,
                   inner.substr(1, inner.find('-') == std::string_view::npos ? inner.npos : inner.find('-') - 1));
      }  // colours, conditions and locales show nothing
      i = end + 1;
    } else if (startsWithNoCase(s, i, "general")) {
      tokens.push_back({Tok::General});
      i += 7;
    } else if (startsWithNoCase(s, i, "am/pm") || startsWithNoCase(s, i, "a/p")) {
      const std::size_t n = startsWithNoCase(s, i, "am/pm") ? 5 : 3;
      tokens.push_back({Tok::AmPm, std::string(s.substr(i, n))});
      i += n;
    } else if (lc == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      tokens.push_back({Tok::Exponent});
      i += 2;
    } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's' || lc == 'g' || lc == 'e' || lc == 'a') {
      std::size_t n = 1;
      while (i + n < s.size() && lowerLetter(s[i + n]) == lc) ++n;
      if (lc == 'a' && n < 3)
        addLiteral(tokens, s.substr(i, n));
      else
        tokens.push_back({Tok::Date, {}, lc, static_cast<int>(n)});
      i += n;
    } else if (c == '0' || c == '#' || c == '?') {
      tokens.push_back({Tok::Digit, {}, c});
      ++i;
    } else if (c == '.') {
      tokens.push_back({Tok::Point});
      ++i;
    } else if (c == ',') {
      tokens.push_back({Tok::Comma});
      ++i;
    } else if (c == '%') {
      tokens.push_back({Tok::Percent});
      ++i;
    } else if (c == '@') {
      tokens.push_back({Tok::At});
      ++i;
    } else {
      const std::size_t n = utf8Length(static_cast<unsigned char>(c));
      addLiteral(tokens, s.substr(i, n));
      i += n;
    }
  }
  return tokens;
}

std::vector<std::string_view> sections(std::string_view code) {
  std::vector<std::string_view> out;
  std::size_t begin = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      const std::size_t close = code.find(']', i);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == ';') {
      out.push_back(code.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  out.push_back(code.substr(begin));
  return out;
}

std::string pad(long long n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

// ---------------------------------------------------------------- dates

struct Era {
  int year, month, day;
  const char* letter;
  const char* initial;
  const char* name;
};

constexpr Era kEras[] = {
    {2019, 5, 1, "R", "令", "令和"},  {1989, 1, 8, "H", "平", "平成"}, {1926, 12, 25, "S", "昭", "昭和"},
    {1912, 7, 30, "T", "大", "大正"}, {1868, 1, 1, "M", "明", "明治"},
};

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kJapaneseDays[] = {"日", "月", "火", "水", "木", "金", "土"};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// A day number taken apart: the calendar date (with its era and weekday) and
// the time of day, rounded to `fractionDigits` decimals of a second.
struct Moment {
  long long days = 0;      // whole days, for elapsed times
  long long seconds = 0;   // seconds into the day
  long long fraction = 0;  // of a second, in units of 10^-fractionDigits
  int hour = 0, minute = 0, second = 0;
  int year = 1900, month = 1, day = 0;
  int weekday = 0;  // 0 is Sunday
  const Era* era = nullptr;
};

Moment momentOf(double v, int fractionDigits, bool date1904) {
  long long unit = 1;
  for (int i = 0; i < fractionDigits; ++i) unit *= 10;
  Moment m;
  m.days = static_cast<long long>(std::floor(v));
  long long ticks = std::llround((v - static_cast<double>(m.days)) * 86400.0 * static_cast<double>(unit));
  if (ticks >= 86400 * unit) {
    ++m.days;
    ticks -= 86400 * unit;
  }
  m.seconds = ticks / unit;
  m.fraction = ticks % unit;
  m.hour = static_cast<int>(m.seconds / 3600);
  m.minute = static_cast<int>(m.seconds / 60 % 60);
  m.second = static_cast<int>(m.seconds % 60);

  // Serial days to a date; the 1900 system counts a 29 February 1900 that
  // never was, and its day 0 is shown as 1900/1/0.
  long long serial = date1904 ? m.days + 1462 : m.days;
  if (serial == 60 && !date1904) {
    m.month = 2;
    m.day = 29;
  } else if (serial > 0) {
    if (serial < 60) ++serial;
    civilFromDays(serial - 25569, m.year, m.month, m.day);
  }
  m.weekday = static_cast<int>(((serial - 25569) % 7 + 7 + 4) % 7);
  for (const Era& e : kEras)
    if (m.year > e.year || (m.year == e.year && (m.month > e.month || (m.month == e.month && m.day >= e.day)))) {
      m.era = &e;
      break;
    }
  return m;
}

// "m" means minutes right after an hour or right before a second, else the month.
bool minutesAt(const std::vector<Token>& tokens, std::size_t at) {
  auto neighbour = [&](int step) -> const Token* {
    for (long long j = static_cast<long long>(at) + step; j >= 0 && j < static_cast<long long>(tokens.size());
         j += step)
      if (tokens[static_cast<std::size_t>(j)].kind == Tok::Date) return &tokens[static_cast<std::size_t>(j)];
    return nullptr;
  };
  const Token* before = neighbour(-1);
  const Token* after = neighbour(+1);
  return (before && before->letter == 'h') || (after && after->letter == 's');
}

void appendMonth(std::string& out, const Token& t, const Moment& m, bool minutes) {
  const int n = t.count;
  if (t.elapsed)
    out += pad(m.days * 1440 + m.seconds / 60, n);
  else if (minutes)
    out += pad(m.minute, n >= 2 ? 2 : 1);
  else if (n <= 2)
    out += pad(m.month, n);
  else if (n == 3)
    out += std::string(kMonths[m.month - 1]).substr(0, 3);
  else if (n == 4)
    out += kMonths[m.month - 1];
  else
    out += kMonths[m.month - 1][0];
}

// One run of date or time letters ("yyyy", "m", "ggg", "[h]").
void appendDatePart(std::string& out, const Token& t, const Moment& m, bool twelveHour, bool minutes) {
  const int n = t.count;
  switch (t.letter) {
    case 'y': out += n <= 2 ? pad(m.year % 100, 2) : std::to_string(m.year); break;
    case 'm': appendMonth(out, t, m, minutes); break;
    case 'd':
      if (n <= 2)
        out += pad(m.day, n);
      else
        out += n == 3 ? std::string(kDays[m.weekday]).substr(0, 3) : std::string(kDays[m.weekday]);
      break;
    case 'a':
      out += kJapaneseDays[m.weekday];
      if (n >= 4) out += "曜日";
      break;
    case 'h':
      if (t.elapsed)
        out += pad(m.days * 24 + m.hour, n);
      else
        out += pad(twelveHour ? (m.hour % 12 == 0 ? 12 : m.hour % 12) : m.hour, n >= 2 ? 2 : 1);
      break;
    case 's': out += t.elapsed ? pad(m.days * 86400 + m.seconds, n) : pad(m.second, n >= 2 ? 2 : 1); break;
    case 'g':
      if (m.era) out += n == 1 ? m.era->letter : n == 2 ? m.era->initial : m.era->name;
      break;
    case 'e': out += m.era ? pad(m.year - m.era->year + 1, n >= 2 ? 2 : 1) : std::to_string(m.year); break;
    default: break;
  }
}

std::string renderDate(double v, const std::vector<Token>& tokens, bool date1904) {
  if (!(v >= 0) || v >= 2958466) return general(v);  // before 1900 or past 9999-12-31
  // Zeros after a point are fractions of a second ("ss.00"); AM/PM makes
  // the hours count to twelve.
  int fractionDigits = 0;
  bool twelveHour = false;
  for (const Token& t : tokens) {
    if (t.kind == Tok::Digit && t.letter == '0') ++fractionDigits;
    if (t.kind == Tok::AmPm) twelveHour = true;
  }
  fractionDigits = std::min(fractionDigits, 3);
  const Moment m = momentOf(v, fractionDigits, date1904);

  std::string out;
  const std::string fractionText = fractionDigits ? pad(m.fraction, fractionDigits) : std::string();
  std::size_t nextFraction = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    switch (t.kind) {
      case Tok::Literal: out += t.text; break;
      case Tok::Point: out += '.'; break;
      case Tok::Comma: out += ','; break;
      case Tok::Percent: out += '%'; break;
      case Tok::Digit:
        if (t.letter == '0' && nextFraction < fractionText.size()) out += fractionText[nextFraction++];
        break;
      case Tok::AmPm:
        if (t.text.size() == 5)
          out += m.hour >= 12 ? "PM" : "AM";
        else
          out += t.text[m.hour >= 12 ? 2 : 0];
        break;
      case Tok::Date: appendDatePart(out, t, m, twelveHour, t.letter == 'm' && minutesAt(tokens, i)); break;
      case Tok::General: out += general(v); break;
      case Tok::At:
      case Tok::Exponent: break;
    }
  }
  return out;
}

// ---------------------------------------------------------------- numbers

std::string groupThousands(const std::string& digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[i];
    if (i + 1 < n && (n - i - 1) % 3 == 0) out += ',';
  }
  return out;
}

std::string signedGeneral(double v, bool minus) { return general(minus ? -v : v); }

std::string renderNumber(double v, bool minus, const std::vector<Token>& tokens) {
  std::size_t first = tokens.size(), last = 0, point = tokens.size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Tok k = tokens[i].kind;
    if (k == Tok::Exponent) return signedGeneral(v, minus);
    if (k == Tok::Digit) {
      first = std::min(first, i);
      last = i;
    }
    if (k == Tok::Point && point == tokens.size()) point = i;
  }
  // Digits mixed with literals (postal codes, fractions) are left to General.
  for (std::size_t i = first; i < last; ++i)
    if (tokens[i].kind != Tok::Digit && tokens[i].kind != Tok::Comma && tokens[i].kind != Tok::Point)
      return signedGeneral(v, minus);

  int minInt = 0, minDec = 0, maxDec = 0, percents = 0, scale = 0;
  bool thousands = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Tok::Percent) ++percents;
    if (t.kind == Tok::Digit) {
      if (i < point) {
        minInt += t.letter == '0';
      } else {
        ++maxDec;
        minDec += t.letter == '0';
      }
    }
    if (t.kind == Tok::Comma && i < point && i > first) {
      if (i < last && tokens[i + 1].kind == Tok::Digit && i < point)
        thousands = true;
      else if (i > last || tokens[i + 1].kind != Tok::Digit)
        ++scale;  // a comma after the digits divides by a thousand
    }
  }
  for (int i = 0; i < percents && i < 4; ++i) v *= 100;
  for (int i = 0; i < scale && i < 4; ++i) v /= 1000;
  if (std::fabs(v) >= 1e300) return general(v);

  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", std::min(maxDec, 15), std::fabs(v));
  std::string number(buf);
  std::string integer = number.substr(0, number.find('.'));
  std::string decimals = number.find('.') == std::string::npos ? "" : number.substr(number.find('.') + 1);
  while (static_cast<int>(decimals.size()) > minDec && !decimals.empty() && decimals.back() == '0') decimals.pop_back();
  if (integer == "0" && minInt == 0) integer.clear();
  if (static_cast<int>(integer.size()) < minInt)
    integer.insert(0, static_cast<std::size_t>(minInt) - integer.size(), '0');
  if (thousands) integer = groupThousands(integer);
  std::string shown = integer;
  if (point < tokens.size()) shown += "." + decimals;
  const bool zero = shown.find_first_of("123456789") == std::string::npos;

  std::string out = minus && !zero ? "-" : "";
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (i == first) out += shown;
    if (i >= first && i <= last) continue;
    if (t.kind == Tok::Literal) out += t.text;
    if (t.kind == Tok::Percent) out += '%';
    if (t.kind == Tok::General || t.kind == Tok::At) out += general(v);
  }
  return out;
}

}  // namespace

std::string_view builtinCode(int id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3:
    case 5:
    case 6:
    case 37:
    case 38:
    case 41:
    case 42: return "#,##0";
    case 4:
    case 7:
    case 8:
    case 39:
    case 40:
    case 43:
    case 44: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 14: return "yyyy/m/d";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy/m/d h:mm";
    case 27:
    case 36:
    case 50:
    case 57: return "[$-411]ge.m.d";
    case 28:
    case 29:
    case 51:
    case 54:
    case 58: return "[$-411]ggge\"年\"m\"月\"d\"日\"";
    case 30: return "m/d/yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32: return "h\"時\"mm\"分\"";
    case 33: return "h\"時\"mm\"分\"ss\"秒\"";
    case 34:
    case 52:
    case 55: return "yyyy\"年\"m\"月\"";
    case 35:
    case 53:
    case 56: return "m\"月\"d\"日\"";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    default: return "";
  }
}

std::string formatStored(std::string_view raw, std::string_view code, bool date1904) {
  double v = 0;
  const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), v);
  if (ec != std::errc() || end != raw.data() + raw.size() || !std::isfinite(v)) return std::string(raw);
  return format(v, code, date1904);
}

std::string format(double v, std::string_view code, bool date1904) {
  if (!std::isfinite(v)) return "#NUM!";
  if (code.empty() || code.size() > 256) return general(v);

  const std::vector<std::string_view> parts = sections(code);
  std::string_view section = parts[0];
  bool minus = v < 0;
  if (v < 0 && parts.size() >= 2) {
    section = parts[1];  // the negative section writes its own sign
    v = -v;
    minus = false;
  } else if (v == 0 && parts.size() >= 3) {
    section = parts[2];
  }
  const std::vector<Token> tokens = tokenize(section);
  bool date = false, digits = false, text = false;
  for (const Token& t : tokens) {
    date |= t.kind == Tok::Date || t.kind == Tok::AmPm;
    digits |= t.kind == Tok::Digit;
    text |= t.kind == Tok::General || t.kind == Tok::At;
  }
  if (date) return renderDate(v, tokens, date1904);  // a negative section has made v positive
  if (digits) return renderNumber(std::fabs(v), minus, tokens);
  if (text) {
    std::string out;
    for (const Token& t : tokens) {
      if (t.kind == Tok::Literal) out += t.text;
      if (t.kind == Tok::General || t.kind == Tok::At) out += general(minus ? -std::fabs(v) : v);
    }
    return out;
  }
  std::string out;  // literals alone, such as "-" for zero
  for (const Token& t : tokens)
    if (t.kind == Tok::Literal) out += t.text;
  return out.empty() ? general(v) : out;
}

}  // namespace xdoc::numfmt
