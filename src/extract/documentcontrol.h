// The document text control and its hidden host. The main window creates the
// host at start-up when the control is registered; it is never shown. The
// headless command uses the control without a window.
#pragma once

#include "platform/library.h"
#include "xdoc2txt.h"

#include <QWidget>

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

class Tocxform : public QWidget {
  Q_OBJECT

 public:
  explicit Tocxform(QWidget* parent = nullptr);

  const DocumentControl& xdoc2txt1() const { return control_; }
  bool isLoaded() const { return control_.isLoaded(); }
  std::u16string extract(const std::filesystem::path& path) const { return control_.extract(path); }

 private:
  DocumentControl control_;
};

}  // namespace zen::extract
