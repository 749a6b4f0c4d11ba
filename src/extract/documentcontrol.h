// The document text control: its library, loaded from the program folder, and
// its one call. The main window keeps it in a hidden host (app/ocxform.h); the
// headless command uses it without a window.
#pragma once

#include "platform/library.h"
#include "xdoc2txt.h"

#include <filesystem>
#include <string>

namespace zen::extract {

class DocumentControl {
 public:
  // Loads the control's library from the program folder. A library that cannot
  // be loaded is reported by extract(), not here, so start-up goes on.
  DocumentControl();

  bool isLoaded() const { return extract_ != nullptr && free_ != nullptr; }

  // The whole text of the document at `path`; empty for an unknown or empty
  // document. Throws zen::Error with the control's own sentence on failure.
  std::u16string extract(const std::filesystem::path& path) const;

 private:
  platform::Library library_;
  Xdoc2TxtExtractFn extract_ = nullptr;
  Xdoc2TxtFreeFn free_ = nullptr;
};

}  // namespace zen::extract
