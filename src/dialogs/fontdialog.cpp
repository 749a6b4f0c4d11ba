#include "dialogs/fontdialog.h"

#include "dialogs/texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

namespace zen::dialogs {

namespace {

constexpr int kSystemColorBit = static_cast<int>(0x80000000u);

// The sixteen colours of the platform's font dialog, as 0x00BBGGRR.
struct NamedColor {
  const char* name;
  int value;
};
constexpr NamedColor kColors[] = {
    {"黒", 0x000000},       {"マルーン", 0x000080}, {"緑", 0x008000},       {"オリーブ", 0x008080},
    {"ネイビー", 0x800000}, {"紫", 0x800080},       {"ティール", 0x808000}, {"灰色", 0x808080},
    {"シルバー", 0xC0C0C0}, {"赤", 0x0000FF},       {"ライム", 0x00FF00},   {"黄", 0x00FFFF},
    {"青", 0xFF0000},       {"赤紫", 0xFF00FF},     {"水色", 0xFFFF00},     {"白", 0xFFFFFF},
};

QIcon swatch(const QColor& color) {
  QPixmap p(16, 12);
  p.fill(color);
  return QIcon(p);
}

}  // namespace

QFont fontFromSpec(const app::FontSpec& spec) {
  QFont f;
  if (!spec.face.empty()) f.setFamilies({QString::fromStdString(spec.face)});
  if (spec.size > 0) f.setPointSize(spec.size);
  f.setBold(spec.style & app::kBold);
  f.setItalic(spec.style & app::kItalic);
  f.setUnderline(spec.style & app::kUnderline);
  f.setStrikeOut(spec.style & app::kStrikeOut);
  return f;
}

app::FontSpec specFromFont(const QFont& font, int color) {
  int size = font.pointSize();
  if (size <= 0) size = static_cast<int>(std::lround(font.pointSizeF()));
  if (size <= 0 && font.pixelSize() > 0) size = static_cast<int>(std::lround(font.pixelSize() * 72.0 / 96.0));
  int style = 0;
  if (font.bold()) style |= app::kBold;
  if (font.italic()) style |= app::kItalic;
  if (font.underline()) style |= app::kUnderline;
  if (font.strikeOut()) style |= app::kStrikeOut;
  const QStringList families = font.families();
  const QString face = families.isEmpty() ? font.family() : families.first();
  return {size, face.toStdString(), color, style};
}

QColor colorFromSpec(int color) {
  if (color & kSystemColorBit) {
    const QPalette palette = QApplication::palette();
    switch (color & 0xFF) {  // the platform's system colour indexes
      case 5: return palette.color(QPalette::Base);
      case 13: return palette.color(QPalette::Highlight);
      case 14: return palette.color(QPalette::HighlightedText);
      case 15: return palette.color(QPalette::Button);
      case 17: return palette.color(QPalette::Disabled, QPalette::Text);
      case 18: return palette.color(QPalette::ButtonText);
      case 23: return palette.color(QPalette::ToolTipText);
      default: return palette.color(QPalette::WindowText);
    }
  }
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

int specFromColor(const QColor& color) { return color.red() | (color.green() << 8) | (color.blue() << 16); }

TFontDialog::TFontDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(texts::kFontCaption);

  faceBox = new QFontComboBox(this);
  faceBox->setEditable(true);
  styleBox = new QComboBox(this);
  styleBox->addItems({texts::kFontRegular, texts::kFontItalic, texts::kFontBold, texts::kFontBoldItalic});
  sizeBox = new QComboBox(this);
  sizeBox->setEditable(true);
  for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) sizeBox->addItem(QString::number(s));
  sizeBox->setValidator(new QIntValidator(1, 9999, sizeBox));

  strikeOut = new QCheckBox(texts::kFontStrikeOut, this);
  underline = new QCheckBox(texts::kFontUnderline, this);
  colorBox = new QComboBox(this);
  for (const NamedColor& c : kColors)
    colorBox->addItem(swatch(colorFromSpec(c.value)), QString::fromUtf8(c.name), c.value);

  sample = new QLabel(this);
  sample->setTextFormat(Qt::PlainText);  // the sample shows a face name as it is
  sample->setAlignment(Qt::AlignCenter);
  sample->setMinimumSize(240, 56);

  connect(faceBox, &QComboBox::editTextChanged, this, [this] { updateSample(); });
  connect(styleBox, &QComboBox::currentIndexChanged, this, [this] { updateSample(); });
  connect(sizeBox, &QComboBox::editTextChanged, this, [this](const QString& text) {
    bool ok = false;
    const int s = text.toInt(&ok);
    if (ok && s > 0) size_ = s;
    updateSample();
  });
  connect(strikeOut, &QCheckBox::toggled, this, [this] { updateSample(); });
  connect(underline, &QCheckBox::toggled, this, [this] { updateSample(); });
  connect(colorBox, &QComboBox::currentIndexChanged, this, [this] { updateSample(); });

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(texts::kOk, QDialogButtonBox::AcceptRole);
  buttons->addButton(texts::kCancel, QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* choice = new QFormLayout;
  choice->addRow(texts::kFontFace, faceBox);
  choice->addRow(texts::kFontStyle, styleBox);
  choice->addRow(texts::kFontSize, sizeBox);
  auto* effects = new QFormLayout;
  effects->addRow(strikeOut);
  effects->addRow(underline);
  effects->addRow(texts::kFontColor, colorBox);
  auto* effectsBox = new QGroupBox(texts::kFontEffects, this);
  effectsBox->setLayout(effects);
  auto* sampleLayout = new QVBoxLayout;
  sampleLayout->addWidget(sample);
  auto* sampleBox = new QGroupBox(texts::kFontSample, this);
  sampleBox->setLayout(sampleLayout);
  auto* lower = new QHBoxLayout;
  lower->addWidget(effectsBox);
  lower->addWidget(sampleBox, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choice);
  layout->addLayout(lower);
  layout->addWidget(buttons);
}

void TFontDialog::selectColor(int color) {
  int index = colorBox->findData(color);
  if (index < 0) {
    // A colour outside the sixteen (a system colour or one set elsewhere) is
    // kept as it is unless the user picks another.
    colorBox->addItem(swatch(colorFromSpec(color)), texts::kFontCustomColor, color);
    index = colorBox->count() - 1;
  }
  colorBox->setCurrentIndex(index);
}

void TFontDialog::setSpec(const app::FontSpec& spec) {
  const QString face = QString::fromStdString(spec.face);
  const int faceIndex = faceBox->findText(face, Qt::MatchFixedString);
  if (faceIndex >= 0)
    faceBox->setCurrentIndex(faceIndex);
  else
    faceBox->setEditText(face);
  styleBox->setCurrentIndex(((spec.style & app::kBold) ? 2 : 0) + ((spec.style & app::kItalic) ? 1 : 0));
  if (spec.size > 0) size_ = spec.size;
  sizeBox->setEditText(QString::number(size_));
  strikeOut->setChecked(spec.style & app::kStrikeOut);
  underline->setChecked(spec.style & app::kUnderline);
  selectColor(spec.color);
  updateSample();
}

app::FontSpec TFontDialog::spec() const {
  const int s = styleBox->currentIndex();
  int style = 0;
  if (s & 2) style |= app::kBold;
  if (s & 1) style |= app::kItalic;
  if (underline->isChecked()) style |= app::kUnderline;
  if (strikeOut->isChecked()) style |= app::kStrikeOut;
  return {size_, faceBox->currentText().trimmed().toStdString(), colorBox->currentData().toInt(), style};
}

void TFontDialog::setSampleText(const QString& text) {
  sample->setText(text);
  updateSample();
}

void TFontDialog::updateSample() {
  sample->setFont(fontFromSpec(spec()));
  QPalette p = sample->palette();
  p.setColor(QPalette::WindowText, colorFromSpec(colorBox->currentData().toInt()));
  sample->setPalette(p);
}

std::optional<app::FontSpec> QtFontChooser::choose(const app::FontSpec& current, const QString& sampleText,
                                                   QWidget* parent) {
  TFontDialog dialog(parent);
  dialog.setSpec(current);
  dialog.setSampleText(sampleText);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.spec();
}

}  // namespace zen::dialogs
