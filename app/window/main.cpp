// curvista [LAYER]: the main window; a layer given on the command line is
// opened as if it had been chosen with "Wskaż warstwę". --help and
// --version are answered before any window (or display) is needed.
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>
#include <cstdio>

#include "GisFileSystem.h"
#include "IconPainter.h"
#include "QtPolishTranslation.h"
#include "QtUserDialogs.h"
#include "TForm1.h"
#include "WindowArguments.h"

namespace {

// Prints a refusal or an answer; the exit code of the program.
int answer(const curvista::WindowArguments& arguments) {
  if (arguments.What == curvista::WindowArguments::Action::Refuse) {
    std::fprintf(stderr, "curvista: %s", arguments.Text.c_str());
    return 2;
  }
  std::fputs(arguments.Text.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  curvista::GisReportFileSizeLimitAsError();
  using Action = curvista::WindowArguments::Action;
  // --help and --version before Qt looks for a display; Qt's own options
  // (-platform, -style, ...) are taken out by QApplication, and what is left
  // is read again below.
  const curvista::WindowArguments early =
      curvista::ParseWindowArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (early.What == Action::Help || early.What == Action::Version) return answer(early);
  QApplication app(argc, argv);
  std::vector<std::string> rest;
  for (const QString& arg : QCoreApplication::arguments().mid(1))
    rest.push_back(arg.toLocal8Bit().toStdString());
  const curvista::WindowArguments arguments = curvista::ParseWindowArguments(rest);
  if (arguments.What != Action::Open) return answer(arguments);
  // The installed menu entry's icon is this drawing too; the desktop file's
  // name lets a Wayland desktop match the window to that entry.
  QApplication::setWindowIcon(QIcon(curvista::IconPainter::AppIcon(256)));
  QGuiApplication::setDesktopFileName(QStringLiteral("curvista"));
  curvista::InstallQtPolishTranslation(app);
  curvista::QtUserDialogs dialogs;
  curvista::TForm1 form(dialogs);
  form.show();
  if (!arguments.Layer.empty()) {
    // The window works with full paths, as the open dialog gives them.
    const std::string path =
        QFileInfo(QString::fromLocal8Bit(arguments.Layer.c_str())).absoluteFilePath().toStdString();
    // Once the window is up, so that a refusal box has a window to sit on.
    QTimer::singleShot(0, &form, [&form, path] { form.OpenInput(path); });
  }
  return app.exec();
}
