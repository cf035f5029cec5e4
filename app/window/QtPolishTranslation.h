#pragma once
// Qt's own texts (the file dialogs' buttons, labels and column headings) in
// Polish, as every text of ours is. The translator is owned by the
// application object it is installed in.

class QCoreApplication;
class QTranslator;

namespace curvista {

// Loads Qt's Polish translation (qtbase_pl) from Qt's translations folder
// and installs it; returns the translator, a child of app. Null when it is
// not there (the Debian package qt6-translations-l10n is missing): Qt then
// speaks English.
QTranslator* InstallQtPolishTranslation(QCoreApplication& app);

}  // namespace curvista
