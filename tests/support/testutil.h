// Small helpers shared by the tests: scratch folders and file bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zen::test {

// A fresh folder under the system temp folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, std::string_view bytes);
std::string readFile(const std::filesystem::path& file);

// A scratch program folder: setProgramFile() points at <dir>/zenbrix, so
// settings, histories, Tempfol and HKEY_CLASSES_ROOT land in the scratch folder.
class ScratchProgram {
 public:
  ScratchProgram();
  ~ScratchProgram();
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path file(const char* ext) const;  // zenbrix<ext>
  void registerProgId(const std::string& progId);

 private:
  TempDir dir_;
  std::filesystem::path previous_;
};

// UTF-8 literal to Shift_JIS bytes.
std::string sjis(std::string_view utf8);

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string old_;
  bool hadOld_ = false;
};

// Runs a program to its end and collects what it wrote. Started with
// posix_spawn, whose child runs no code of this process: a QProcess child
// shares the test's memory until it execs (vfork semantics) and calls functions
// there that a ThreadSanitizer build intercepts, which leaves the sanitizer's
// record of the test's main thread corrupt, so that every later lock of that
// thread goes unseen and its locked accesses show as races with the workers.
struct ProgramRun {
  bool ended = false;  // ended by itself within the time given, without a crash
  int exitCode = -1;
  std::string out, err;
};
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      int timeoutMs = 60000);

}  // namespace zen::test
