#include "platform/converters.h"

#include <string>
#include <vector>

namespace zen::platform {
namespace {

class Converters {
 public:
  Converters() = default;
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;
  ~Converters() {
    for (const Entry& e : entries_) iconv_close(e.cd);
  }

  iconv_t get(const char* to, const char* from) {
    for (const Entry& e : entries_) {
      if (e.to == to && e.from == from) {
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
        return e.cd;
      }
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == kNoConverter) return cd;
    if (entries_.size() == kMax) {
      iconv_close(entries_.front().cd);
      entries_.erase(entries_.begin());
    }
    entries_.push_back({to, from, cd});
    return cd;
  }

 private:
  static constexpr std::size_t kMax = 16;
  struct Entry {
    std::string to, from;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

thread_local Converters tConverters;

}  // namespace

iconv_t threadConverter(const char* to, const char* from) { return tConverters.get(to, from); }

}  // namespace zen::platform
