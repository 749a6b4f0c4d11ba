#include "platform/uiservices.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace zen::platform {

QString qtFileFilter(const QString& filter) {
  if (!filter.contains(QLatin1Char('|'))) return filter;
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
    entries << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}

void QtUiServices::message(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Zenbrix"), text, QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::PlainText);  // names and paths show as they are
  box.exec();
}

bool QtUiServices::confirm(const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text, QMessageBox::NoButton, parent_);
  box.setTextFormat(Qt::PlainText);
  QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

std::optional<QString> QtUiServices::chooseFolder(const QString& title, const QString& initialFolder, QWidget* owner) {
  QString folder = QFileDialog::getExistingDirectory(owner ? owner : parent_, title, initialFolder);
  if (folder.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(folder);
}

std::optional<QString> QtUiServices::saveFile(const QString& filter, const QString& defaultName,
                                              const QString& initialFolder, bool askOverwrite) {
  QString start = initialFolder.isEmpty() ? defaultName : QDir(initialFolder).filePath(defaultName);
  const QFileDialog::Options options = askOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
  QString file = QFileDialog::getSaveFileName(parent_, QString(), start, qtFileFilter(filter), nullptr, options);
  if (file.isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(file);
}

std::optional<QString> QtUiServices::inputBox(const QString& caption, const QString& prompt, const QString& initial) {
  bool ok = false;
  QString text = QInputDialog::getText(parent_, caption, prompt, QLineEdit::Normal, initial, &ok);
  if (!ok) return std::nullopt;
  return text;
}

}  // namespace zen::platform
