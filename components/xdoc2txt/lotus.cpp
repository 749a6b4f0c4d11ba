// Lotus 1-2-3 worksheets (.wk1, .wk3, .wk4, .123 and the Japanese .wj2,
// .wj3) through libwps. libwps refuses files whose version it does not know
// (the Japanese releases wrote variants of their own) and files of very few
// cells; their labels and numbers are then taken from the records directly,
// and where even the records do not add up, the Shift_JIS text is recovered.
#include "family.h"
#include "lotus_wps.h"
#include "recovery.h"

#include "cfb/bytes.h"
#include "platform/encoding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

namespace xdoc {
namespace {

// Every Lotus file starts with a BOF record: opcode 0, a length of 2 (DOS
// releases) or 26 (Windows releases) and the file version.
bool lotusHead(std::string_view head) {
  if (head.size() < 6 || head[0] != 0 || head[1] != 0 || head[3] != 0) return false;
  const unsigned length = static_cast<unsigned char>(head[2]);
  return length == 2 || length == 26;
}

struct Cell {
  unsigned sheet, row, col;
  std::string text;  // CP932
};

std::string formatNumber(double v) {
  if (!std::isfinite(v)) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// A label's text: the alignment prefix (' " ^ \ |) dropped, up to its NUL.
std::string labelText(std::string_view raw) {
  raw = raw.substr(0, raw.find('\0'));
  if (!raw.empty() && std::strchr("'\"^\\|", raw[0])) raw.remove_prefix(1);
  return std::string(raw);
}

// An 80-bit extended real: 64-bit mantissa with its leading bit, then sign
// and biased exponent.
double extendedReal(const cfb::Bytes& b, std::uint64_t pos) {
  const std::uint64_t mantissa = b.u64(pos);
  const unsigned signExp = b.u16(pos + 8);
  const int exponent = static_cast<int>(signExp & 0x7FFF);
  if (mantissa == 0) return 0;
  const double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return signExp & 0x8000 ? -v : v;
}

// The cells of a worksheet walked record by record (labels and numbers,
// formulas left out), rows as lines, cells separated by TAB. Nothing when
// the bytes do not start with a BOF or hold no cell.
std::optional<std::u16string> cellsByRecords(std::string_view data) {
  const cfb::Bytes b(data);
  if (!lotusHead(data)) return std::nullopt;
  const bool windows = b.u16(2) == 26;
  std::vector<Cell> cells;
  for (std::uint64_t pos = 0; b.has(pos, 4);) {
    const unsigned op = b.u16(pos), length = b.u16(pos + 2);
    const std::uint64_t at = pos + 4;
    if (!b.has(at, length) || op == 0x01) break;  // cut short, or EOF
    if (windows) {
      const unsigned row = b.u16(at), sheet = b.u8(at + 2), col = b.u8(at + 3);
      if (op == 0x16 && length > 4) cells.push_back({sheet, row, col, labelText(b.sub(at + 4, length - 4))});
      if (op == 0x17 && length >= 14) cells.push_back({sheet, row, col, formatNumber(extendedReal(b, at + 4))});
    } else {
      const unsigned col = b.u16(at + 1), row = b.u16(at + 3);
      if (op == 0x0F && length > 5) cells.push_back({0, row, col, labelText(b.sub(at + 5, length - 5))});
      if (op == 0x0D && length >= 7) cells.push_back({0, row, col, std::to_string(b.i16(at + 5))});
      if (op == 0x0E && length >= 13) {
        const std::uint64_t bits = b.u64(at + 5);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        cells.push_back({0, row, col, formatNumber(v)});
      }
    }
    pos = at + length;
  }
  if (cells.empty()) return std::nullopt;
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& c) {
    return std::tie(a.sheet, a.row, a.col) < std::tie(c.sheet, c.row, c.col);
  });
  std::string text;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const bool sameRow = i > 0 && cells[i].sheet == cells[i - 1].sheet && cells[i].row == cells[i - 1].row;
    if (i > 0) text += sameRow ? "\t" : "\r\n";
    text += cells[i].text;
  }
  text += "\r\n";
  std::u16string out = zen::platform::cp932ToUtf16(text);
  std::replace(out.begin(), out.end(), u'\0', u' ');
  return out;
}

bool detect(const FileHead& file) {
  if (!lotusHead(file.head)) return false;
  const std::string data = recovery::readFile(file.openPath(), wps::kMaxBytes);
  return wps::recognises(data, wps::Format::Lotus);
}

std::u16string extract(const FileHead& file) {
  const std::string data = recovery::readFile(file.openPath(), wps::kMaxBytes);
  if (auto text = wps::text(data, wps::Format::Lotus)) return std::move(*text);
  if (auto text = cellsByRecords(data)) return std::move(*text);
  return recovery::recoverText(std::string_view(data).substr(0, recovery::kMaxBytes), recovery::kSjis);
}

const Registration reg{Family{"Lotus 1-2-3", detect, {".wk1", ".wk3", ".wk4", ".123", ".wj2", ".wj3"}, extract, 10}};

}  // namespace
}  // namespace xdoc
