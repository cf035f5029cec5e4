#include "QtPolishTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace curvista {

QTranslator* InstallQtPolishTranslation(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  // Polish whatever the system's language: the rest of the window is.
  if (!translator->load(QStringLiteral("qtbase_pl"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace curvista
