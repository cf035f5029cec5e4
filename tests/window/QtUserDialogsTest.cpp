// The real dialogs, driven by a polling closer that acts on whatever modal
// window is up: types a file name, answers the overwrite question, presses OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <functional>

#include "QtPolishTranslation.h"
#include "QtUserDialogs.h"
#include "WindowTestSupport.h"

namespace curvista::testing {
namespace {

// Calls `act` on the active modal widget every 20 ms until it returns true;
// after the deadline it rejects whatever dialog is up, so a broken test
// fails instead of hanging.
class ModalCloser {
 public:
  // The dialog calls under test block in an event loop of their own, and that loop is what fires
  // this timer. The closer must therefore be built before the dialog is opened and stay alive
  // until it returns. The timer is a member, so the connection that captures this ends with the
  // object.
  explicit ModalCloser(std::function<bool(QWidget*)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // The window is remembered only after act returns true. A false answer, for instance when a
      // child widget is not found yet, means the same window is tried again on the next tick.
      if (modal && modal != last_ && act_(modal)) {
        last_ = modal;
        ++handled;
      }
      // At 20 ms a tick, 250 ticks give about five seconds. The count covers the closer's whole
      // life, not one window, and from tick 251 on every tick rejects the dialog that is up.
      if (++ticks_ > 250) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        timedOut = true;
      }
    });
    timer_.start(20);
  }
  int handled = 0;
  bool timedOut = false;

 private:
  std::function<bool(QWidget*)> act_;
  QTimer timer_;
  int ticks_ = 0;
  // Each modal window is acted on once.
  QWidget* last_ = nullptr;
};

// Finds the name field by the object name it has inside Qt's own file dialog. A dialog without
// that child gives false on every tick, so the closer runs into its deadline.
bool typeFileName(QWidget* modal, const QString& name) {
  auto* dialog = qobject_cast<QFileDialog*>(modal);
  if (!dialog) return false;
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!edit) return false;
  edit->setText(name);
  // Queued: accepting may open the overwrite question, which a later tick
  // of the closer must be free to answer.
  QMetaObject::invokeMethod(
      edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); }, Qt::QueuedConnection);
  // True is returned before the Return key is delivered; the closer then leaves this dialog alone
  // and does not type the name a second time.
  return true;
}

TEST(QtUserDialogs, SaveAddsTheShpSuffixAndAsksBeforeReplacingAFile) {
  TempDir dir;
  QtUserDialogs dialogs;
  QWidget parent;
  const std::string proposal = dir / "drogi_.shp";
  {
    // The inner scope ends this closer and its timer before the second one starts; two alive
    // together would both act on the next dialog.
    ModalCloser closer([](QWidget* m) { return typeFileName(m, QStringLiteral("wynik")); });
    EXPECT_EQ(dialogs.SaveLayer(&parent, proposal), std::optional<std::string>(dir / "wynik.shp"));
    EXPECT_FALSE(closer.timedOut);
  }

  // An existing file: the dialog asks, and the answer "yes" returns the name.
  WriteBytes(dir / "wynik.shp", "x");
  bool asked = false;
  // Two windows pass through here in turn: the file dialog, which gets the name, then the question
  // box on top of it. They are different widgets, so the closer acts on both.
  ModalCloser closer([&](QWidget* m) {
    if (auto* box = qobject_cast<QMessageBox*>(m)) {
      asked = true;
      box->button(QMessageBox::Yes)->click();
      return true;
    }
    return typeFileName(m, QStringLiteral("wynik.shp"));
  });
  EXPECT_EQ(dialogs.SaveLayer(&parent, proposal), std::optional<std::string>(dir / "wynik.shp"));
  EXPECT_TRUE(asked);
  EXPECT_FALSE(closer.timedOut);
}

TEST(QtUserDialogs, SaveOfAnotherFormatProposesItsSuffixAndTakesAnyOther) {
  TempDir dir;
  QtUserDialogs dialogs;
  QWidget parent;
  const std::string proposal = dir / "dwie_.gpkg";
  struct Case {
    const char* typed;
    const char* chosen;
  };
  // A bare name gets the suffix of the proposal, so wynik becomes wynik.gpkg, while a name that
  // has a suffix of its own keeps it.
  const Case cases[] = {{"wynik", "wynik.gpkg"}, {"wynik.geojson", "wynik.geojson"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QStringList filters;
    ModalCloser closer([&](QWidget* m) {
      // Read before the name is typed, because the dialog is gone once SaveLayer returns.
      if (auto* dialog = qobject_cast<QFileDialog*>(m)) filters = dialog->nameFilters();
      return typeFileName(m, QString::fromUtf8(c.typed));
    });
    EXPECT_EQ(dialogs.SaveLayer(&parent, proposal), std::optional<std::string>(dir / c.chosen));
    EXPECT_FALSE(closer.timedOut);
    EXPECT_EQ(filters, (QStringList{QStringLiteral("GeoPackage (*.gpkg)"),
                                    QString::fromUtf8("Wszystkie pliki (*)")}));
  }
}

TEST(QtUserDialogs, OpenOffersVectorLayersShapefilesAndAllFilesAndCancelGivesNothing) {
  TempDir dir;
  WriteBytes(dir / "drogi.shp", "x");
  QtUserDialogs dialogs;
  QWidget parent;
  QStringList filters;
  ModalCloser closer([&](QWidget* m) {
    auto* dialog = qobject_cast<QFileDialog*>(m);
    if (!dialog) return false;
    filters = dialog->nameFilters();
    dialog->reject();
    return true;
  });
  EXPECT_EQ(dialogs.OpenLayer(&parent), std::nullopt);
  EXPECT_EQ(
      filters,
      (QStringList{
          QString::fromUtf8("Warstwy wektorowe (*.shp *.gpkg *.geojson *.json *.fgb *.gml *.kml)"),
          QStringLiteral("ESRI Shapefile (*.shp)"), QString::fromUtf8("Wszystkie pliki (*)")}));
}

TEST(QtUserDialogs, TheLayerPickerListsTheLayersInPolishAndGivesTheOnePicked) {
  QtUserDialogs dialogs;
  QWidget parent;
  const std::vector<LayerChoice> layers = {{"rzeki główne", "linie"}, {"działki", "poligony"}};
  struct Case {
    const char* name;
    // Acts on the picker's list and buttons.
    std::function<void(QListWidget*, QDialogButtonBox*)> act;
    // Index into the layers handed to the picker, or nothing when the choice is cancelled.
    std::optional<size_t> picked;
  };
  // The first case presses the button without touching the list, so its result of 0 also shows
  // that the first row is current from the start.
  const Case cases[] = {
      {"Wybierz on the first row, as it comes up",
       [](QListWidget*, QDialogButtonBox* b) { b->button(QDialogButtonBox::Ok)->click(); }, 0},
      {"a double click on the second row",
       [](QListWidget* l, QDialogButtonBox*) {
         // The press of a double click comes first, as from a mouse.
         const QPoint row = l->visualItemRect(l->item(1)).center();
         // visualItemRect gives viewport coordinates, so the clicks are sent to the viewport and
         // not to the list widget.
         QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, row);
         QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, row);
       },
       1},
      {"Anuluj after choosing the second row",
       [](QListWidget* l, QDialogButtonBox* b) {
         // A row other than the default is selected first, so that the empty result proves that
         // cancelling discards a selection.
         l->setCurrentRow(1);
         b->button(QDialogButtonBox::Cancel)->click();
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList rows;
    QString text;
    QStringList buttons;
    ModalCloser closer([&](QWidget* m) {
      auto* list = m->findChild<QListWidget*>(QStringLiteral("Layers"));
      auto* box = m->findChild<QDialogButtonBox*>();
      // Checked before anything is collected: a retry after a false answer must not add the rows
      // and buttons twice.
      if (!list || !box) return false;
      for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
      text = m->findChild<QLabel*>()->text();
      for (QAbstractButton* button : box->buttons()) buttons << button->text();
      c.act(list, box);
      return true;
    });
    EXPECT_EQ(dialogs.ChooseLayer(&parent, "/dane/nc.gpkg", layers), c.picked);
    EXPECT_FALSE(closer.timedOut);
    EXPECT_EQ(rows, (QStringList{QString::fromUtf8("rzeki główne (linie)"),
                                 QString::fromUtf8("działki (poligony)")}));
    EXPECT_TRUE(text.contains(QStringLiteral("nc.gpkg"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Wybierz warstwę"))) << text.toStdString();
    // The order of the buttons in the box depends on the platform's style, so they are compared
    // sorted.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Anuluj"), QStringLiteral("Wybierz")}));
  }
}

TEST(QtUserDialogs, MessageIsAModalBoxWithOnlyOk) {
  QtUserDialogs dialogs;
  QWidget parent;
  parent.setWindowTitle(QStringLiteral("TESSARO - Curvista 2.0.1 2011-09-21"));
  QString text;
  QString title;
  int buttons = 0;
  ModalCloser closer([&](QWidget* m) {
    auto* box = qobject_cast<QMessageBox*>(m);
    if (!box) return false;
    text = box->text();
    title = box->windowTitle();
    buttons = static_cast<int>(box->buttons().size());
    // The texts are copied first, since this click ends the box and lets ShowMessage return.
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  dialogs.ShowMessage(&parent, "Zakończono wygładzanie");
  EXPECT_EQ(text, QString::fromUtf8("Zakończono wygładzanie"));
  EXPECT_EQ(title, parent.windowTitle());
  EXPECT_EQ(buttons, 1);
}

// What the save dialog shows on its buttons and its file-name label.
struct DialogTexts {
  QString save;
  QString cancel;
  QString fileName;
};

// Opens a save dialog, copies its texts and rejects it. Each call shows a new dialog, so the texts
// follow the translator installed at that moment.
DialogTexts saveDialogTexts() {
  TempDir dir;
  QtUserDialogs dialogs;
  QWidget parent;
  DialogTexts texts;
  ModalCloser closer([&](QWidget* m) {
    auto* dialog = qobject_cast<QFileDialog*>(m);
    if (!dialog) return false;
    // A child that is not found leaves its text empty, which the caller's comparisons then report.
    if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
      if (QPushButton* save = box->button(QDialogButtonBox::Save)) texts.save = save->text();
      if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
        texts.cancel = cancel->text();
    }
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel")))
      texts.fileName = label->text();
    dialog->reject();
    return true;
  });
  // EXPECT is used here because the ASSERT macros return without a value and cannot stand in a
  // function that returns one.
  EXPECT_EQ(dialogs.SaveLayer(&parent, dir / "drogi_.shp"), std::nullopt);
  EXPECT_FALSE(closer.timedOut);
  return texts;
}

TEST(QtUserDialogs, FileDialogsSpeakPolishOnceQtsTranslationIsInstalled) {
  // Taken before the translator is installed, as the baseline; a translation already active would
  // show in the check for Cancel.
  const DialogTexts english = saveDialogTexts();
  EXPECT_EQ(english.cancel.toStdString(), "Cancel");
  QTranslator* polish = InstallQtPolishTranslation(*QCoreApplication::instance());
  ASSERT_NE(polish, nullptr) << "qtbase_pl.qm missing (package qt6-translations-l10n)";
  DialogTexts translated = saveDialogTexts();
  // The translator belongs to the whole application, so it is removed before the texts are
  // compared, and tests that run later in this process get the English ones again.
  QCoreApplication::removeTranslator(polish);
  delete polish;
  // An ampersand in a button's text marks its shortcut letter and is not part of the word, so it
  // is dropped before comparing.
  EXPECT_EQ(translated.save.remove(QLatin1Char('&')).toStdString(), "Zachowaj");
  EXPECT_EQ(translated.cancel.remove(QLatin1Char('&')).toStdString(), "Anuluj");
  EXPECT_NE(translated.fileName, english.fileName);
  EXPECT_TRUE(translated.fileName.contains(QStringLiteral("Nazwa")))
      << translated.fileName.toStdString();
}

}  // namespace
}  // namespace curvista::testing
