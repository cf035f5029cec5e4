// curvista [FILE.shp]: the main window; a file given on the command line is
// opened as if it had been chosen with "Wskaż warstwę".
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include "IconPainter.h"
#include "QtPolishTranslation.h"
#include "QtUserDialogs.h"
#include "TForm1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The installed menu entry's icon is this drawing too; the desktop file's
  // name lets a Wayland desktop match the window to that entry.
  QApplication::setWindowIcon(QIcon(curvista::IconPainter::AppIcon(256)));
  QGuiApplication::setDesktopFileName(QStringLiteral("curvista"));
  curvista::InstallQtPolishTranslation(app);
  curvista::QtUserDialogs dialogs;
  curvista::TForm1 form(dialogs);
  form.show();
  const QStringList args = QCoreApplication::arguments();
  if (args.size() > 1) {
    // The window works with full paths, as the open dialog gives them.
    const std::string path = QFileInfo(args.at(1)).absoluteFilePath().toStdString();
    // Once the window is up, so that a refusal box has a window to sit on.
    QTimer::singleShot(0, &form, [&form, path] { form.OpenInput(path); });
  }
  return app.exec();
}
