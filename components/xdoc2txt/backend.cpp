#include "backend.h"

#include "family.h"
#include "platform/library.h"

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

std::mutex gMutex;
// The back ends loaded so far, by library name; never unloaded.
auto* const gLoaded = new std::map<std::string, zen::platform::Library>;

// The back end, loaded now if it is not yet; null with the reason in `why`.
const zen::platform::Library* load(const char* library, std::string& why) {
  std::lock_guard lock(gMutex);
  if (auto it = gLoaded->find(library); it != gLoaded->end()) return &it->second;
  zen::platform::Library loaded(gFolder / library);
  if (!loaded.isLoaded()) {
    why = loaded.error();
    return nullptr;
  }
  return &gLoaded->emplace(library, std::move(loaded)).first->second;
}

}  // namespace

void* symbol(const char* library, const char* name) {
  std::string why;
  const zen::platform::Library* loaded = load(library, why);
  if (!loaded) throw Error(std::string("読み取り部品 ") + library + " を読み込めません: " + why);
  void* entry = loaded->symbol(name);
  if (!entry) throw Error(std::string("読み取り部品 ") + library + " に " + name + " がありません");
  return entry;
}

bool available(const char* library) {
  std::string why;
  return load(library, why) != nullptr;
}

}  // namespace xdoc::backend
