#include "platform/paths.h"

#include "platform/library.h"

#include <QStandardPaths>
#include <mutex>
#include <system_error>

namespace zen::platform {
namespace {
std::mutex gMutex;
std::filesystem::path gProgramFile;
}  // namespace

std::filesystem::path programFile() {
  std::lock_guard lock(gMutex);
  if (gProgramFile.empty()) {
    std::error_code ec;
    gProgramFile = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) gProgramFile = std::filesystem::current_path() / "zenbrix";
  }
  return gProgramFile;
}

void setProgramFile(const std::filesystem::path& file) {
  std::lock_guard lock(gMutex);
  gProgramFile = file;
}

std::filesystem::path programFileWithExtension(const char* ext) {
  std::filesystem::path p = programFile();
  p.replace_extension(ext);
  return p;
}

std::filesystem::path documentsDir() {
  QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return std::filesystem::path(d.toStdString());
}

std::filesystem::path componentFile(const std::string& name) { return programDir() / (name + ".so"); }

}  // namespace zen::platform
