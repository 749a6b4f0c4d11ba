// The hidden host of the document text control. The main window creates it at
// start-up when the control is registered; it is never shown.
#pragma once

#include "extract/documentcontrol.h"

#include <QWidget>

#include <filesystem>
#include <string>

namespace zen::app {

class Tocxform : public QWidget {
  Q_OBJECT

 public:
  explicit Tocxform(QWidget* parent = nullptr);

  const extract::DocumentControl& xdoc2txt1() const { return control_; }
  bool isLoaded() const { return control_.isLoaded(); }
  std::u16string extract(const std::filesystem::path& path) const { return control_.extract(path); }

 private:
  extract::DocumentControl control_;
};

}  // namespace zen::app
