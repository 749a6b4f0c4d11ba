#include "backend.h"

#include "family.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace xdoc::backend {
namespace {

// The folder of the library this code is in: back ends lie beside it.
std::filesystem::path ownFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path self = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) self = info.dli_fname;
  return self.parent_path();
}

// Resolved when the library is loaded, while the path it was loaded by (a link
// in a program folder, say) still leads to it.
const std::filesystem::path gFolder = ownFolder();

struct Loaded {
  void* handle = nullptr;
  std::string error;
};

std::mutex gMutex;
// Loaded back ends, by library name. Their handles are never closed: a back end
// stays loaded for the life of the process, even if the control is unloaded.
std::map<std::string, void*> gHandles;

Loaded load(const char* library) {
  std::lock_guard lock(gMutex);
  if (auto it = gHandles.find(library); it != gHandles.end()) return {it->second, {}};
  const std::filesystem::path path = gFolder / library;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return {nullptr, why ? why : path.string()};
  }
  gHandles.emplace(library, handle);
  return {handle, {}};
}

}  // namespace

void* symbol(const char* library, const char* name) {
  const Loaded loaded = load(library);
  if (!loaded.handle) throw Error(std::string("読み取り部品 ") + library + " を読み込めません: " + loaded.error);
  void* entry = dlsym(loaded.handle, name);
  if (!entry) throw Error(std::string("読み取り部品 ") + library + " に " + name + " がありません");
  return entry;
}

bool available(const char* library) { return load(library).handle != nullptr; }

}  // namespace xdoc::backend
