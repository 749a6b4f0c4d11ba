#include "platform/filetime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace zen::platform {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kUnixEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
constexpr std::int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

constexpr std::int64_t kDateEpochDays = -25569;  // 1899-12-30 in days since 1970-01-01

FileTime timeFromStatx(const struct statx_timestamp& t) { return fileTimeFromUnix(t.tv_sec, t.tv_nsec); }

void appendNumber(std::string& out, int value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
  out += digits;
}

bool startsWithNoCase(std::string_view s, std::size_t pos, std::string_view token) {
  if (s.size() - pos < token.size()) return false;
  for (std::size_t i = 0; i < token.size(); ++i) {
    char c = s[pos + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != token[i]) return false;
  }
  return true;
}

}  // namespace

bool readDirEntry(const std::filesystem::path& path, DirEntry& entry) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  entry.name = path.filename().string();
  entry.isDirectory = S_ISDIR(sx.stx_mode);
  entry.size = entry.isDirectory ? 0 : sx.stx_size;  // folders have no size of their own
  entry.lastWriteTime = timeFromStatx(sx.stx_mtime);
  entry.lastAccessTime = timeFromStatx(sx.stx_atime);
  entry.creationTime = (sx.stx_mask & STATX_BTIME) ? timeFromStatx(sx.stx_btime) : entry.lastWriteTime;
  return true;
}

FileTime fileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds) {
  // Times before 1601 have no file time; times past its range stop at the end.
  if (seconds < -kUnixEpochSeconds) return 0;
  const std::uint64_t s = static_cast<std::uint64_t>(seconds + kUnixEpochSeconds);
  const std::uint64_t max = std::numeric_limits<FileTime>::max();
  if (s > (max - nanoseconds / 100) / kTicksPerSecond) return max;
  return s * kTicksPerSecond + nanoseconds / 100;
}

DateValue FileTimeToDate(FileTime time) {
  if (time == 0) return 0;
  const std::int64_t seconds = static_cast<std::int64_t>(time / kTicksPerSecond) - kUnixEpochSeconds;
  const int ms = static_cast<int>((time % kTicksPerSecond) / 10'000);
  // The offset in force at that instant, so a summer file shows its summer
  // time even when read in winter.
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!::localtime_r(&t, &local)) {
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    return static_cast<DateValue>(days - kDateEpochDays) +
           static_cast<DateValue>((seconds - days * 86400) * 1000 + ms) / kMsPerDay;
  }
  return encodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                    ms);
}

DateValue encodeDate(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  const std::int64_t days =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDateEpochDays;
  const double time = static_cast<double>(((hour * 60LL + minute) * 60 + second) * 1000 + millisecond) / kMsPerDay;
  // Before 1899-12-30 the day counts down while the time of day still adds to
  // the magnitude: 1899-12-29 06:00 is -1.25.
  return days < 0 ? static_cast<double>(days) - time : static_cast<double>(days) + time;
}

DateFields decodeDate(DateValue date) {
  double whole = std::trunc(date);
  std::int64_t days = static_cast<std::int64_t>(whole);
  std::int64_t ms = std::llround(std::fabs(date - whole) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounds up to the next midnight
    ms -= kMsPerDay;
    days += date < 0 ? -1 : 1;
  }
  DateFields f{};
  civilFromDays(days + kDateEpochDays, f.year, f.month, f.day);
  f.hour = static_cast<int>(ms / 3'600'000);
  f.minute = static_cast<int>(ms / 60'000 % 60);
  f.second = static_cast<int>(ms / 1000 % 60);
  f.millisecond = static_cast<int>(ms % 1000);
  return f;
}

std::string formatDate(const std::string& pattern, DateValue date) {
  const DateFields f = decodeDate(date);
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (startsWithNoCase(pattern, i, "yyyy")) {
      appendNumber(out, f.year, 4);
      i += 4;
    } else if (startsWithNoCase(pattern, i, "yy")) {
      appendNumber(out, ((f.year % 100) + 100) % 100, 2);
      i += 2;
    } else if (startsWithNoCase(pattern, i, "mm")) {
      appendNumber(out, f.month, 2);
      i += 2;
    } else if (startsWithNoCase(pattern, i, "dd")) {
      appendNumber(out, f.day, 2);
      i += 2;
    } else if (startsWithNoCase(pattern, i, "hh")) {
      appendNumber(out, f.hour, 2);
      i += 2;
    } else if (startsWithNoCase(pattern, i, "nn")) {
      appendNumber(out, f.minute, 2);
      i += 2;
    } else if (startsWithNoCase(pattern, i, "ss")) {
      appendNumber(out, f.second, 2);
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

bool FileInUse(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  bool inUse = false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    inUse = true;
  } else {
    // A write lock held by another process is what "open for writing, deny
    // others" looks like here.
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) inUse = true;
  }
  ::close(fd);
  return inUse;
}

}  // namespace zen::platform

namespace zen::platform {

void settleTimeZone() {
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
}

}  // namespace zen::platform
