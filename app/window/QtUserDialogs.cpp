/*
 * Puts the window's questions to the user as modal Qt dialogs: a message, a file to open, a file
 * to save, or one layer out of several. Each call builds its dialog on the stack, blocks in exec()
 * and hands back plain values, so no widget or state outlives it. Texts cross between std::string
 * and QString as UTF-8. The file and layer choices return nullopt when the user cancels, which
 * callers take as "change nothing".
 */
#include "QtUserDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace curvista {

namespace {

const QString shpFilter = QStringLiteral("*.shp (*.shp)");

// What the open dialog offers: the formats people bring most, shapefiles
// alone, and any file GDAL may recognise.
const QStringList openFilters = {
    QString::fromUtf8("Warstwy wektorowe (*.shp *.gpkg *.geojson *.json *.fgb *.gml *.kml)"),
    QStringLiteral("ESRI Shapefile (*.shp)"),
    QString::fromUtf8("Wszystkie pliki (*)"),
};

const QString allFilesFilter = QString::fromUtf8("Wszystkie pliki (*)");

// The save dialog's filter for an output of another format: its name and
// extension ("GeoPackage (*.gpkg)").
QString formatFilter(const QString& suffix) {
  const struct {
    const char* suffix;
    const char* name;
  } formats[] = {{"gpkg", "GeoPackage"}, {"geojson", "GeoJSON"}, {"json", "GeoJSON"},
                 {"fgb", "FlatGeobuf"},  {"gml", "GML"},         {"kml", "KML"}};
  // A suffix outside the table serves as its own name in capitals: the report's proposal ending in
  // "_raport.csv" gives "CSV (*.csv)".
  QString name = suffix.toUpper();
  for (const auto& format : formats)
    if (suffix.compare(QLatin1String(format.suffix), Qt::CaseInsensitive) == 0)
      name = QString::fromLatin1(format.name);
  // The suffix keeps the case it came in: "GPKG" matches the table and gives "GeoPackage
  // (*.GPKG)".
  return QStringLiteral("%1 (*.%2)").arg(name, suffix);
}

// The title of the top-level window holding parent, or the application's name when parent is null.
QString windowTitle(QWidget* parent) {
  if (parent && parent->window()) {
    return parent->window()->windowTitle();
  }
  return QApplication::applicationName();
}

}  // namespace

void QtUserDialogs::ShowMessage(QWidget* parent, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, windowTitle(parent), QString::fromStdString(text),
                  QMessageBox::Ok, parent);
  box.exec();
}

std::optional<std::string> QtUserDialogs::OpenLayer(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(openFilters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().constFirst().toStdString();
}

std::optional<std::string> QtUserDialogs::SaveLayer(QWidget* parent, const std::string& proposal) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The proposal's format first: a shapefile's as always, another format's
  // with every file beside it (the window takes any extension GDAL writes).
  const QString suffix = QFileInfo(QString::fromStdString(proposal)).suffix();
  // A proposal that is empty or has no extension counts as a shapefile, so suffix is never empty
  // in the other branch.
  const bool shapefile =
      suffix.isEmpty() || suffix.compare(QStringLiteral("shp"), Qt::CaseInsensitive) == 0;
  if (shapefile) {
    dialog.setNameFilter(shpFilter);
  } else {
    dialog.setNameFilters({formatFilter(suffix), allFilesFilter});
  }
  // A typed name without extension becomes NAME.shp (NAME.gpkg for a
  // GeoPackage proposal); a different extension is kept, for the window
  // to take or refuse with its own message.
  dialog.setDefaultSuffix(shapefile ? QStringLiteral("shp") : suffix);
  // The dialog itself asks before an existing file is replaced. Callers rely on it: TForm1 then
  // runs GDAL jobs and writes reports with overwriting switched on.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setSizeGripEnabled(true);
  if (!proposal.empty()) {
    dialog.selectFile(QString::fromStdString(proposal));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().constFirst().toStdString();
}

// Rows are added in the order of layers, one for each, so the current row is also the index into
// the caller's vector. With three layers and the second one picked, the result is 1.
std::optional<size_t> QtUserDialogs::ChooseLayer(QWidget* parent, const std::string& source,
                                                 const std::vector<LayerChoice>& layers) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("LayerChoice"));
  dialog.setWindowTitle(windowTitle(parent));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label =
      new QLabel(QString::fromUtf8("Źródło %1 ma kilka warstw. Wybierz warstwę do wygładzenia:")
                     .arg(QFileInfo(QString::fromStdString(source)).fileName()),
                 &dialog);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("Layers"));
  for (const LayerChoice& layer : layers) {
    // Both values go in through one arg() call, so a layer name that itself contains "%2" is shown
    // unchanged.
    list->addItem(QString::fromUtf8("%1 (%2)").arg(QString::fromStdString(layer.Name),
                                                   QString::fromStdString(layer.Kind)));
  }
  if (!layers.empty()) list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("Wybierz"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Anuluj"));
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  // With no current row, as for an empty vector, currentRow() is -1. It must be caught here, since
  // the cast to size_t below would turn it into a huge index.
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) {
    return std::nullopt;
  }
  return static_cast<size_t>(list->currentRow());
}

}  // namespace curvista
