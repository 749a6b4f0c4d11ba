// The font dialog of the options: face, size, style, underline, strike-out and
// colour, with the caption of the asking button as its sample. Also the
// conversions between the settings' font record and Qt's font and colour.
#pragma once

#include "app/settings.h"

#include <QColor>
#include <QDialog>
#include <QFont>

#include <optional>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;

namespace zen::dialogs {

// Only the four style bits count (1 bold, 2 italic, 4 underline, 8 strike-out).
QFont fontFromSpec(const app::FontSpec& spec);
app::FontSpec specFromFont(const QFont& font, int color);

// 0x00BBGGRR, or a system colour (high bit set) as the palette has it.
QColor colorFromSpec(int color);
int specFromColor(const QColor& color);

// Shows a font dialog; nullopt when the user cancels. Tests use a fake.
class FontChooser {
 public:
  virtual ~FontChooser() = default;
  virtual std::optional<app::FontSpec> choose(const app::FontSpec& current, const QString& sample, QWidget* parent) = 0;
};

class QtFontChooser : public FontChooser {
 public:
  std::optional<app::FontSpec> choose(const app::FontSpec& current, const QString& sample, QWidget* parent) override;
};

// Face, style, size (no limits), the effects underline and strike-out, and
// the colour the settings keep with every font. The four styles are always
// offered, also for a face that has no bold or italic of its own (the bold or
// slant is then drawn), and a face that is not installed is kept by name.
class TFontDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFontDialog(QWidget* parent = nullptr);

  void setSpec(const app::FontSpec& spec);
  app::FontSpec spec() const;
  void setSampleText(const QString& text);

  QFontComboBox* faceBox;
  QComboBox* styleBox;  // 標準, 斜体, 太字, 太字 斜体: bit 1 italic, bit 2 bold
  QComboBox* sizeBox;
  QCheckBox* strikeOut;
  QCheckBox* underline;
  QComboBox* colorBox;
  QLabel* sample;

 private:
  void selectColor(int color);
  void updateSample();
  int size_ = 9;  // the last valid size, kept while the size box holds no number
};

}  // namespace zen::dialogs
