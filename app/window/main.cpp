// curvista [FILE.shp]: the main window; a file given on the command line is
// opened as if it had been chosen with "Wskaż warstwę".
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "QtUserDialogs.h"
#include "TForm1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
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
