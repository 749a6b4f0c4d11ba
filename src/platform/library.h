// Loading a component library by name (dlopen/dlsym), move-only.
#pragma once

#include <filesystem>
#include <string>

namespace zen::platform {

class Library {
 public:
  Library() = default;
  // Loads `file`; isLoaded() tells whether it worked (no error box, no throw).
  explicit Library(const std::filesystem::path& file);
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  bool isLoaded() const { return handle_ != nullptr; }
  void* symbol(const char* name) const;
  template <class F>
  F function(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// A component library in the program's private folder: "<name>.so".
std::filesystem::path componentFile(const std::string& name);

}  // namespace zen::platform
