#include "dialogs/taboutbox.h"

#include "dialogs/dialogutil.h"
#include "dialogs/texts.h"
#include "platform/shell.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zen::dialogs {

namespace {
const QColor kLinkColor(0, 0, 255);
const QColor kHoverColor(0, 255, 255);  // aqua
const QColor kPressedColor(255, 0, 0);
}  // namespace

UrlLabel::UrlLabel(const QString& url, QWidget* parent) : QLabel(url, parent), url_(url) {
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  paintAs(kLinkColor);
}

void UrlLabel::paintAs(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

void UrlLabel::enterEvent(QEnterEvent* event) {
  paintAs(pressed_ ? kPressedColor : kHoverColor);
  QLabel::enterEvent(event);
}

void UrlLabel::leaveEvent(QEvent* event) {
  paintAs(kLinkColor);
  QLabel::leaveEvent(event);
}

void UrlLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    paintAs(kPressedColor);
  }
  QLabel::mousePressEvent(event);
}

void UrlLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pressed_) {
    pressed_ = false;
    const bool inside = rect().contains(event->position().toPoint());
    paintAs(inside ? kHoverColor : kLinkColor);
    if (inside) emit clicked();
  }
  QLabel::mouseReleaseEvent(event);
}

TAboutBox::TAboutBox(platform::Shell& shell, QWidget* parent) : QDialog(parent), shell_(shell) {
  setWindowTitle(texts::kAboutCaption);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  ProgramIcon = new QLabel(panel);
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
  ProgramIcon->setPixmap(icon.pixmap(32, 32));
  ProgramIcon->setFixedSize(32, 32);

  ProductName = new QLabel(texts::kProductName, panel);
  ProductName->setTextFormat(Qt::PlainText);
  QFont bold = ProductName->font();
  bold.setBold(true);
  ProductName->setFont(bold);
  Version = new QLabel(texts::kVersion, panel);
  Version->setTextFormat(Qt::PlainText);
  URLLabel1 = new UrlLabel(texts::kHomePage, panel);
  connect(URLLabel1, &UrlLabel::clicked, this, [this] { URLLabel1Click(); });

  auto* text = new QVBoxLayout;
  text->addWidget(ProductName);
  text->addWidget(Version);
  text->addWidget(URLLabel1);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->addWidget(ProgramIcon, 0, Qt::AlignTop);
  panelLayout->addSpacing(12);
  panelLayout->addLayout(text);
  panelLayout->setContentsMargins(16, 16, 24, 16);

  plButton1 = new QPushButton(texts::kOk, this);
  plButton1->setDefault(true);
  connect(plButton1, &QPushButton::clicked, this, [this] { plButton1Click(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addWidget(plButton1, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  centreOnScreen(this);
}

void TAboutBox::URLLabel1Click() { shell_.openAddress(URLLabel1->url()); }

void TAboutBox::plButton1Click() { close(); }

}  // namespace zen::dialogs
