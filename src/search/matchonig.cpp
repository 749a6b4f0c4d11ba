#include "search/matchonig.h"

#include "search/matchsjis.h"

#include <oniguruma.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace zen::onig {
namespace {

// AWK style: POSIX extended expressions with the escapes AWK programs use
// (\t, \n, \ooo, \xhh, \w, \s, \< \>) and without back references, which AWK
// does not have. An unmatched ")" is an error rather than a literal.
OnigSyntaxType makeAwkSyntax() {
  OnigSyntaxType s = OnigSyntaxPosixExtended;
  s.op &= ~ONIG_SYN_OP_DECIMAL_BACKREF;
  s.op |= ONIG_SYN_OP_ESC_CONTROL_CHARS | ONIG_SYN_OP_ESC_OCTAL3 | ONIG_SYN_OP_ESC_X_HEX2 | ONIG_SYN_OP_ESC_W_WORD |
          ONIG_SYN_OP_ESC_S_WHITE_SPACE | ONIG_SYN_OP_ESC_LTGT_WORD_BEGIN_END;
  s.behavior &= ~ONIG_SYN_ALLOW_UNMATCHED_CLOSE_SUBEXP;
  s.behavior |= ONIG_SYN_BACKSLASH_ESCAPE_IN_CC;
  s.options = ONIG_OPTION_SINGLELINE;
  return s;
}

// The same syntax with the callout group allowed, for the guarded copy. A
// pattern that passed the plain syntax holds no "(?" group, so the extra
// constructs cannot change its meaning.
OnigSyntaxType withCallout(OnigSyntaxType s) {
  s.op2 |= ONIG_SYN_OP2_QMARK_GROUP_EFFECT | ONIG_SYN_OP2_QMARK_BRACE_CALLOUT_CONTENTS;
  return s;
}

const OnigSyntaxType kAwk = makeAwkSyntax();
const OnigSyntaxType kAwkGuarded = withCallout(kAwk);
const OnigSyntaxType kPerlGuarded = withCallout(OnigSyntaxPerl);

constexpr char kHook[] = "(?{+})";
constexpr int kTimeLimitOver = -999;  // returned by the hook; ends the search

struct Clock {
  std::chrono::steady_clock::time_point deadline;
  unsigned calls = 0;
};

// Called at every start position the engine tries. Reading the clock costs
// more than an attempt at a simple pattern, so it is read every 256 calls.
int onAttempt(OnigCalloutArgs*, void* data) {
  auto* clock = static_cast<Clock*>(data);
  if ((++clock->calls & 255) == 0 && std::chrono::steady_clock::now() > clock->deadline) return kTimeLimitOver;
  return ONIG_CALLOUT_SUCCESS;
}

void initOnce() {
  static const bool done = [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_SJIS};
    onig_initialize(encodings, 1);
    return true;
  }();
  (void)done;
}

std::string errorText(int code, OnigErrorInfo* info) {
  OnigUChar buffer[ONIG_MAX_ERROR_MESSAGE_LEN + 1] = {};
  if (info)
    onig_error_code_to_str(buffer, code, info);
  else
    onig_error_code_to_str(buffer, code);
  return reinterpret_cast<const char*>(buffer);
}

bool isLimit(int code) {
  return code == ONIGERR_RETRY_LIMIT_IN_MATCH_OVER || code == ONIGERR_RETRY_LIMIT_IN_SEARCH_OVER ||
         code == ONIGERR_MATCH_STACK_LIMIT_OVER;
}

}  // namespace

Regex::~Regex() { release(); }

Regex::Regex(Regex&& other) noexcept
    : reg_(std::exchange(other.reg_, nullptr)),
      region_(std::exchange(other.region_, nullptr)),
      param_(std::exchange(other.param_, nullptr)) {}

Regex& Regex::operator=(Regex&& other) noexcept {
  if (this != &other) {
    release();
    reg_ = std::exchange(other.reg_, nullptr);
    region_ = std::exchange(other.region_, nullptr);
    param_ = std::exchange(other.param_, nullptr);
  }
  return *this;
}

void Regex::release() {
  if (reg_) onig_free(reg_);
  if (region_) onig_region_free(region_, 1);
  if (param_) onig_free_match_param(param_);
  reg_ = nullptr;
  region_ = nullptr;
  param_ = nullptr;
}

std::string Regex::compile(const char* begin, const char* end, Style style, unsigned options) {
  release();
  initOnce();
  if (end - begin > INT_MAX / 2) return "pattern too long";
  OnigOptionType onigOptions = ONIG_OPTION_NONE;
  if (options & kIgnoreCase) onigOptions |= ONIG_OPTION_IGNORECASE;
  if (options & kExtended) onigOptions |= ONIG_OPTION_EXTEND;
  if (options & kDotAll) onigOptions |= ONIG_OPTION_MULTILINE;  // Oniguruma's name for "dot all"
  if (options & kMultiLine) onigOptions |= ONIG_OPTION_NEGATE_SINGLELINE;
  const OnigSyntaxType* syntax = style == Style::Awk ? &kAwk : ONIG_SYNTAX_PERL;
  const OnigSyntaxType* guarded = style == Style::Awk ? &kAwkGuarded : &kPerlGuarded;
  OnigErrorInfo info{};
  OnigRegex reg = nullptr;
  // First as written, for the engine's own verdict and message.
  int rc = onig_new(&reg, reinterpret_cast<const OnigUChar*>(begin), reinterpret_cast<const OnigUChar*>(end),
                    onigOptions, ONIG_ENCODING_SJIS, const_cast<OnigSyntaxType*>(syntax), &info);
  if (rc != ONIG_NORMAL) return errorText(rc, &info);
  onig_free(reg);
  reg = nullptr;
  std::string hooked = kHook;
  hooked.append(begin, end);
  rc = onig_new(&reg, reinterpret_cast<const OnigUChar*>(hooked.data()),
                reinterpret_cast<const OnigUChar*>(hooked.data() + hooked.size()), onigOptions, ONIG_ENCODING_SJIS,
                const_cast<OnigSyntaxType*>(guarded), &info);
  if (rc != ONIG_NORMAL) return errorText(rc, &info);
  reg_ = reg;
  region_ = onig_region_new();
  param_ = onig_new_match_param();
  if (!region_ || !param_) {
    release();
    return "out of memory";
  }
  onig_initialize_match_param(param_);
  return {};
}

Found Regex::search(const char* begin, const char* end, const Limits& limits) const {
  Found found;
  if (!reg_) {
    found.outcome = Found::Error;
    found.message = "no pattern";
    return found;
  }
  if (end - begin > INT_MAX - 2) {  // the engine counts positions in int
    found.outcome = Found::Error;
    found.limit = true;
    found.message = "line too long for the expression engine";
    return found;
  }
  // A lead byte whose second byte is cut off is no character; the engine
  // would read the byte behind the subject to complete it.
  const char* stop = sjis::completeEnd(begin, end);
  const auto* str = reinterpret_cast<const OnigUChar*>(begin);
  const auto* strEnd = reinterpret_cast<const OnigUChar*>(stop);
  const std::size_t length = static_cast<std::size_t>(stop - begin);

  Clock clock;
  clock.deadline = std::chrono::steady_clock::now() + limits.timeBase +
                   std::chrono::duration_cast<std::chrono::nanoseconds>(limits.timePerByte * length);
  onig_set_progress_callout_of_match_param(param_, onAttempt);
  onig_set_callout_user_data_of_match_param(param_, &clock);
  onig_set_retry_limit_in_match_of_match_param(param_, limits.retryInMatch);
  onig_set_retry_limit_in_search_of_match_param(
      param_, limits.retryInSearchBase + limits.retryInSearchPerByte * static_cast<unsigned long>(length));
  onig_set_match_stack_limit_size_of_match_param(param_, limits.stackEntries);

  int rc = onig_search_with_param(reg_, str, strEnd, str, strEnd, region_, ONIG_OPTION_NONE, param_);
  onig_set_callout_user_data_of_match_param(param_, nullptr);
  if (rc == ONIG_MISMATCH) return found;
  if (rc < 0) {
    found.outcome = Found::Error;
    found.limit = rc == kTimeLimitOver || isLimit(rc);
    found.message = rc == kTimeLimitOver ? "time limit over" : errorText(rc, nullptr);
    return found;
  }
  found.outcome = Found::Match;
  found.start = static_cast<std::size_t>(region_->beg[0]);
  found.end = std::min(static_cast<std::size_t>(region_->end[0]), length);
  return found;
}

}  // namespace zen::onig
