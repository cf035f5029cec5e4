#include <QApplication>

#include "QtUserDialogs.h"
#include "TForm1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  curvista::QtUserDialogs dialogs;
  curvista::TForm1 form(dialogs);
  form.show();
  return app.exec();
}
