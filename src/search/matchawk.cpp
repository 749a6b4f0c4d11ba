/*
 * Compiles an AWK-style Oniguruma pattern and searches subjects with it, turning the engine's
 * outcome into a 1-based position or a raised error; SetRegExp must succeed before Match.
 */
#include "search/matchawk.h"

#include "platform/encoding.h"
#include "platform/errors.h"
#include "search/matcher.h"

namespace zen::search {
namespace {

// The engine's messages are English; a part quoted from the pattern is CP932.
std::string engineText(const std::string& message) { return platform::cp932ToUtf8(message); }

}  // namespace

void TAWKStr::SetRegExp(std::string_view pattern) {
  if (compiled_ && pattern == pattern_) return;
  // Cleared first so that a pattern that fails to compile leaves the engine holding none.
  compiled_ = false;
  pattern_.assign(pattern);
  std::string error = regex_.compile(pattern_.data(), pattern_.data() + pattern_.size(), onig::Style::Awk);
  if (!error.empty()) throw Error("正規表現に誤りがあります（" + engineText(error) + "）");
  compiled_ = true;
}

TAWKStr::Result TAWKStr::Match(std::string_view subject) const {
  if (!compiled_) throw Error("正規表現が設定されていません");
  static const char empty = 0;
  // An empty view may carry a null pointer; a byte of its own gives the engine a valid empty
  // range.
  const char* begin = subject.data() ? subject.data() : &empty;
  onig::Found found = regex_.search(begin, begin + subject.size());
  if (found.outcome == onig::Found::Error) {
    if (found.limit) throw MatchLimitError(matchLimitMessage(engineText(found.message)));
    throw Error("正規表現の照合に失敗しました（" + engineText(found.message) + "）");
  }
  if (found.outcome == onig::Found::NoMatch) return {};
  // Offsets become 1-based: a match at offset 0 of length 3 yields {1, 3}.
  return {found.start + 1, found.end - found.start};
}

TAWKStr& TAWKStr::shared() {
  static TAWKStr instance;
  return instance;
}

}  // namespace zen::search
