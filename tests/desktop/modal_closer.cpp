/*
 * Polls every 100 ms; a box is recorded and answered once, while visible and active.
 */
#include "desktop/modal_closer.h"

#include "desktop/desktop_session.h"

#include <QApplication>
#include <QMessageBox>

namespace zen::test {

ModalCloser::ModalCloser(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, &ModalCloser::poll);
  timer_.start(100);
}

void ModalCloser::poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // current_ keeps a box that is still closing from getting a second Return.
  if (!box || !box->isVisible() || QApplication::activeWindow() != box || box == current_) return;
  current_ = box;
  texts << box->text();
  pressKey(QStringLiteral("Return"));
}

}  // namespace zen::test
