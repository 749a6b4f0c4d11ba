#include "support/testutil.h"
#include <cstdlib>
#include <ctime>

#include "platform/encoding.h"
#include "platform/paths.h"

#include <unistd.h>
#include <atomic>
#include <fstream>
#include <stdexcept>

namespace zen::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("zenbrix-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ScratchProgram::ScratchProgram() : previous_(platform::programFile()) {
  platform::setProgramFile(dir_.path() / "zenbrix");
}

ScratchProgram::~ScratchProgram() { platform::setProgramFile(previous_); }

std::filesystem::path ScratchProgram::file(const char* ext) const {
  return dir_.path() / (std::string("zenbrix") + ext);
}

void ScratchProgram::registerProgId(const std::string& progId) {
  std::filesystem::create_directories(dir_.path() / "HKEY_CLASSES_ROOT" / progId);
}

std::string sjis(std::string_view utf8) { return platform::utf8ToCp932(utf8); }

ScopedTimeZone::ScopedTimeZone(const char* tz) {
  if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
  ::setenv("TZ", tz, 1);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (hadOld_)
    ::setenv("TZ", old_.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace zen::test
