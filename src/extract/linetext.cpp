#include "extract/linetext.h"

#include "extract/textreader.h"
#include "platform/errors.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>

namespace zen::extract {
namespace {

void requireOffsetRoom(std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) throw Error("テキストが大きすぎます (4 GiB まで)");
}

}  // namespace

LineText::LineText(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) push_back(line);
}

LineText LineText::fromJoined(std::string joined) {
  requireOffsetRoom(joined.size());
  std::vector<std::uint32_t> starts;
  const char* const base = joined.data();
  const char* p = base;
  const char* const end = base + joined.size();
  while (p < end) {
    starts.push_back(static_cast<std::uint32_t>(p - base));
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    if (!cr) break;  // not in the joined form; kept as far as it is
    p = cr + 2;
  }
  return fromJoined(std::move(joined), std::move(starts));
}

LineText LineText::fromJoined(std::string joined, std::vector<std::uint32_t> starts) {
  requireOffsetRoom(joined.size());
  LineText text;
  text.joined_ = std::move(joined);
  text.starts_ = std::move(starts);
  return text;
}

LineText LineText::fromText(std::string_view text) { return fromJoined(normalizeLineBreaks(text)); }

LineText LineText::fromLines(const std::vector<std::string>& lines) {
  LineText text;
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 2;
  requireOffsetRoom(size);
  text.joined_.reserve(size);
  text.starts_.reserve(lines.size());
  for (const auto& line : lines) text.push_back(line);
  return text;
}

std::size_t LineText::lineOf(std::size_t offset) const {
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return it == starts_.begin() ? 0 : static_cast<std::size_t>(it - starts_.begin()) - 1;
}

void LineText::push_back(std::string_view line) {
  requireOffsetRoom(joined_.size() + line.size() + 2);
  starts_.push_back(static_cast<std::uint32_t>(joined_.size()));
  joined_.append(line);
  joined_.append("\r\n", 2);
}

std::vector<std::string> LineText::toVector() const {
  std::vector<std::string> lines;
  lines.reserve(size());
  for (std::string_view line : *this) lines.emplace_back(line);
  return lines;
}

bool operator==(const LineText& a, const std::vector<std::string>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

void PrintTo(const LineText& text, std::ostream* os) {
  *os << "{";
  const char* sep = "";
  for (std::string_view line : text) {
    *os << sep << '"' << line << '"';
    sep = ", ";
  }
  *os << "}";
}

}  // namespace zen::extract
