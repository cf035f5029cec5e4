/*
 * Runs the message and file dialogs modally: each call blocks in the dialog's own event loop until
 * the user answers. The file dialogs return the chosen path as a UTF-8 string, or no value when
 * the user cancels, so callers can tell a cancel from a choice without a special path. Nothing is
 * kept between calls.
 */
#include "QtUserDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace curvista {

namespace {

const QString shpFilter = QStringLiteral("*.shp (*.shp)");

// A message carries the title of the top-level window around the parent, or the application's name
// when there is no parent.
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
  dialog.setNameFilter(shpFilter);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().constFirst().toStdString();
}

std::optional<std::string> QtUserDialogs::SaveLayer(QWidget* parent, const std::string& proposal) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(shpFilter);
  // A typed name without extension becomes NAME.shp; a different extension
  // is kept so that the window can refuse it with its own message.
  dialog.setDefaultSuffix(QStringLiteral("shp"));
  // The option is a negative one: false keeps the question before an existing file is replaced.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  dialog.setSizeGripEnabled(true);
  // An empty proposal leaves the name field as the dialog sets it up.
  if (!proposal.empty()) {
    dialog.selectFile(QString::fromStdString(proposal));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace curvista
