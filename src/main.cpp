// Zenbrix: finds documents by their content.
#include "app/twgmain.h"
#include "extract/nkf.h"
#include "extract/rtfconv_binding.h"
#include "platform/application.h"
#include "platform/errors.h"
#include "platform/filetime.h"
#include "platform/handoff.h"
#include "platform/shell.h"
#include "platform/single_instance.h"
#include "platform/uiservices.h"

#include <QIcon>
#include <QMessageBox>
#include <memory>

namespace {

// An error box that shows its text as it is (it may quote a file name).
void errorBox(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

int main(int argc, char** argv) {
  zen::platform::settleTimeZone();
  // A second instance ends at once and shows nothing; the running window
  // comes forward, so that the user sees the program they started.
  zen::platform::SingleInstanceGuard guard("Zenbrix");
  if (!guard.acquired()) {
    zen::platform::sendCopyData("Twgmain", {zen::platform::kBringForwardKind, {}});
    return 0;
  }

  zen::platform::Application app(argc, argv);
  // The program's own icon for its windows and the About box, and the desktop
  // entry it belongs to.
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/zenbrix-%1.png").arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.zenbrix"));

  // The optional components loaded by name: the code converter and the RTF
  // converter. A library that loads but lacks its entry points stops the start.
  zen::extract::nkf::setPanicDisplay([](const std::string& title, const std::string& text) {
    errorBox(QString::fromStdString(title), QString::fromStdString(text));
  });
  std::unique_ptr<zen::extract::nkf::Binding> nkf;
  std::unique_ptr<zen::extract::rtfconv::Binding> rtf;
  try {
    nkf = std::make_unique<zen::extract::nkf::Binding>();
    rtf = std::make_unique<zen::extract::rtfconv::Binding>();
  } catch (const std::exception& e) {
    errorBox(QStringLiteral("Zenbrix"), QString::fromStdString(e.what()));
    return 1;
  }

  zen::platform::QtUiServices ui;
  zen::platform::QtShell shell;
  zen::platform::setErrorDisplay([&ui](const std::string& text) { ui.message(QString::fromStdString(text)); });

  zen::app::Twgmain window(zen::app::Services{&ui, &shell});
  ui.setParent(&window);
  window.show();
  return app.exec();
}
