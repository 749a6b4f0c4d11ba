#include "results/iconindex.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>

namespace zen::results {

namespace {

// One 16x16 image for a file name: the theme's icon for its type, else the
// style's plain file icon, else an empty image so that the positions of the
// extensions and of the images never drift apart.
QPixmap iconForName(const QString& name) {
  static const QMimeDatabase mimes;
  const QMimeType mime = mimes.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
  if (icon.isNull() && qApp) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);

  const QSize size(IconIndex::kIconSize, IconIndex::kIconSize);
  QPixmap image(size);
  image.fill(Qt::transparent);
  if (!icon.isNull()) {
    // The icon may hand back another size or a high-density pixmap; draw it
    // into a plain 16x16 image either way.
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size));
  }
  return image;
}

}  // namespace

std::string IconIndex::extensionOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return {};
  return path.substr(dot);
}

std::string IconIndex::foldCase(const std::string& extension) {
  bool ascii = true;
  std::string folded = extension;
  for (char& c : folded) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80)
      ascii = false;
    else if (u >= 'A' && u <= 'Z')
      c = static_cast<char>(u - 'A' + 'a');
  }
  if (ascii) return folded;
  // Letters beyond ASCII ("Ｄ", "É") fold by Unicode rules.
  return QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())).toCaseFolded().toStdString();
}

int IconIndex::indexOf(const std::string& fileName) const {
  const auto found = positions_.find(foldCase(extensionOf(fileName)));
  return found == positions_.end() ? -1 : found->second;
}

int IconIndex::Addicon(const std::string& fullPath) {
  const std::string extension = extensionOf(fullPath);
  std::string key = foldCase(extension);
  if (const auto found = positions_.find(key); found != positions_.end()) return found->second;

  // Ask by a name of the same kind rather than by the path: only the
  // extension decides the icon, and the file itself is never opened.
  const QPixmap image = iconForName(QString::fromStdString("file" + extension));
  const int position = count();
  extensions_.push_back(extension);
  images_.push_back(image);
  icons_.emplace_back(image);
  positions_.emplace(std::move(key), position);
  return position;
}

QPixmap IconIndex::image(int index) const {
  if (index < 0 || index >= count()) return {};
  return images_[static_cast<size_t>(index)];
}

QIcon IconIndex::icon(int index) const {
  if (index < 0 || index >= count()) return {};
  return icons_[static_cast<size_t>(index)];
}

}  // namespace zen::results
