#include "platform/registry.h"

#include "platform/paths.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace zen::platform {
namespace {

bool isPlainKeyName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool sameKeyName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::mutex gHiddenMutex;
std::set<std::string> gHidden;  // lower-case

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool isHidden(std::string_view progId) {
  std::lock_guard lock(gHiddenMutex);
  return !gHidden.empty() && gHidden.count(lowerCase(progId)) > 0;
}

}  // namespace

void hideProgId(std::string_view progId) {
  std::lock_guard lock(gHiddenMutex);
  gHidden.insert(lowerCase(progId));
}

bool IsProgIdRegistered(std::string_view progId) {
  if (!isPlainKeyName(progId) || isHidden(progId)) return false;
  const std::filesystem::path root = privateDir() / "HKEY_CLASSES_ROOT";
  std::error_code ec;
  if (std::filesystem::is_directory(root / std::string(progId), ec)) return true;
  // Registry key names ignore letter case.
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (sameKeyName(it->path().filename().string(), progId) && it->is_directory(ec)) return true;
  }
  return false;
}

}  // namespace zen::platform
