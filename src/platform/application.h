// The application object. Its notify() is the program's one catch point: an
// exception that escapes an event handler ends that handler, its text is shown
// by showError (a message box titled "Zenbrix"), and the program goes on.
#pragma once

#include <QApplication>
#include <QLocale>
#include <functional>

namespace zen::platform {

class Application : public QApplication {
  Q_OBJECT
 public:
  // Names the application "Zenbrix", loads Qt's translation for the system
  // locale and installs the message-box error display; the destructor puts
  // the plain display back.
  Application(int& argc, char** argv);
  ~Application() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // What notify() does around the delivery: runs `deliver` and gives its
  // answer; an exception is shown and the event counts as handled.
  static bool deliverGuarded(const std::function<bool()>& deliver);
};

// Qt's own translation of its dialogs and buttons ("Cancel", "Look in:", the
// overwrite question) for the locale, from the system's Qt translations
// (Debian: qt6-translations-l10n). Application loads it for the system locale
// before any window exists; false when there is none for that language.
bool loadQtTranslation(QCoreApplication& app, const QLocale& locale = QLocale::system());

// The error display Application installs: a message box with caption
// "Zenbrix", the error icon and one OK button.
void showErrorBox(const std::string& text);

}  // namespace zen::platform
