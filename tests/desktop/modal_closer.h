// Answers the program's modal message boxes the way a user does: once a box is
// the active window, a real Return key press (through the X server) closes it.
// Counts the boxes and keeps their texts.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QMessageBox;

namespace zen::test {

class ModalCloser : public QObject {
  Q_OBJECT
 public:
  explicit ModalCloser(QObject* parent = nullptr);
  QStringList texts;  // one per box seen, in order
  int count() const { return static_cast<int>(texts.size()); }

 private:
  void poll();
  QTimer timer_;
  QPointer<QMessageBox> current_;
};

}  // namespace zen::test
