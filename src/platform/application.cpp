#include "platform/application.h"

#include "platform/errors.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace zen::platform {

void showErrorBox(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Zenbrix"), QString::fromStdString(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);  // an error text may quote a file name
  box.exec();
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // No display name: the window system would append it to every caption,
  // and the captions are exactly what each window sets.
  setApplicationName(QStringLiteral("Zenbrix"));
  loadQtTranslation(*this);
  // The menu pictures come from the icon theme; where the desktop names none
  // (a bare window manager), the one every desktop here ships.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  setErrorDisplay(showErrorBox);
}

bool loadQtTranslation(QCoreApplication& app, const QLocale& locale) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

Application::~Application() { setErrorDisplay(nullptr); }

bool Application::notify(QObject* receiver, QEvent* event) {
  return deliverGuarded([&] { return QApplication::notify(receiver, event); });
}

bool Application::deliverGuarded(const std::function<bool()>& deliver) {
  bool handled = true;
  runGuarded([&] { handled = deliver(); });
  return handled;
}

}  // namespace zen::platform
