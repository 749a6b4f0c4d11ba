// The AWK-style expression engine (the main window's AWKStr1): an Oniguruma
// expression over Shift_JIS in the syntax described in docs/regex.md.
#pragma once

#include "search/matchonig.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace zen::search {

class TAWKStr {
 public:
  struct Result {
    std::size_t position = 0;  // 1-based; 0 when nothing matched
    std::size_t length = 0;
  };

  // Sets the pattern. It is compiled here, and only when it differs from the
  // one held; a pattern the engine cannot parse raises zen::Error with the
  // engine's message, and the engine then holds no pattern.
  void SetRegExp(std::string_view pattern);

  // The leftmost match in `subject`, which counts as a text of its own ("^"
  // matches at its start). A pattern that runs into the engine's limits on
  // this subject raises MatchLimitError (search/matcher.h).
  Result Match(std::string_view subject) const;

  // The instance shared by the program's users of the AWK-style engine.
  static TAWKStr& shared();

 private:
  std::string pattern_;
  onig::Regex regex_;
  bool compiled_ = false;
};

}  // namespace zen::search
