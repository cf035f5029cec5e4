// The main window driven through its buttons, with scripted dialogs and
// fixture layers in a temp folder; outputs are read back with GDAL.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <set>

#include "TForm1.h"
#include "TGIS_LayerSHP.h"
#include "TGIS_ViewerWnd.h"
#include "WindowTestSupport.h"

namespace curvista::testing {
namespace {

const QString caption = QStringLiteral("TESSARO - Curvista 2.0.1 2011-09-21");

class Form : public FormFixture {
 protected:
  std::string write(const std::string& name, const FixtureLayer& layer) {
    const std::string path = dir / name;
    WriteShapefile(path, layer);
    return path;
  }
  void expectIdleAfterRun() {
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_TRUE(form->Button4->isEnabled());
    EXPECT_TRUE(form->RadioGroup1->isEnabled());
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(form->Gauge1->value(), 0);
    EXPECT_FALSE(form->JobRunning());
  }
};

TEST_F(Form, StartsWithItsLayoutTextsAndStates) {
  EXPECT_EQ(form->objectName(), "Form1");
  EXPECT_EQ(form->windowTitle(), caption);
  EXPECT_EQ(form->size(), QSize(806, 573));
  EXPECT_EQ(form->minimumSize(), form->maximumSize());

  struct Place {
    QWidget* widget;
    QRect rect;
  };
  const Place places[] = {
      {form->ToolBar1, {1, 1, 183, 29}},       {form->Image1, {6, 36, 100, 77}},
      {form->BitBtn6, {8, 119, 98, 25}},       {form->BitBtn3, {154, 144, 25, 25}},
      {form->RadioGroup1, {8, 168, 171, 105}}, {form->Button1, {8, 279, 171, 25}},
      {form->Button2, {6, 377, 173, 25}},      {form->Gauge1, {6, 435, 173, 17}},
      {form->Button4, {8, 481, 171, 25}},      {form->GIS, {1, 1, 619, 510}},
      {form->Button3, {248, 8, 25, 21}},       {form->BitBtn4, {280, 8, 25, 21}},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.widget->objectName().toStdString());
    EXPECT_EQ(p.widget->geometry(), p.rect);
  }
  EXPECT_EQ(form->Panel1->width(), 185);
  EXPECT_EQ(form->Panel3->height(), 61);
  EXPECT_EQ(form->Label2->pos(), QPoint(8, 416));
  EXPECT_EQ(form->Label1->pos(), QPoint(8, 16));
  EXPECT_EQ(form->Label4->pos(), QPoint(8, 40));
  EXPECT_TRUE(form->Label4->font().bold());
  EXPECT_TRUE(form->Label4->text().isEmpty());

  EXPECT_EQ(form->Button1->text(), QString::fromUtf8("Wskaż warstwę"));
  EXPECT_EQ(form->Button2->text(), QString::fromUtf8("Rozpocznij wygładzanie"));
  EXPECT_EQ(form->Button4->text(), QString::fromUtf8("Zakończ"));
  EXPECT_EQ(form->BitBtn6->text(), QString::fromUtf8("O programie"));
  EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Warstwa wygładzona będzie zapisana jako:"));
  EXPECT_EQ(form->RadioGroup1->title(), QString::fromUtf8("stopień wygładzenia"));
  EXPECT_EQ(form->Button2->toolTip(), QString::fromUtf8("Uruchamia procedurę wygładzania"));
  EXPECT_TRUE(form->BitBtn3->toolTip().startsWith(
      QString::fromUtf8("Określa stopień wygładzenia. Przy poszczególnych \nstopniach")));
  EXPECT_EQ(form->BitBtn3->toolTip().count('\n'), 6);
  EXPECT_EQ(form->Button1->toolTip().count('\n'), 5);

  const char* items[] = {"1 - mały", "2 - średni", "3 - duży"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(form->RadioGroup1Item(i)->text(), QString::fromUtf8(items[i]));
  }
  EXPECT_EQ(form->RadioGroup1ItemIndex(), 1);

  // Only the input choice, the exit, the degree and the map tools are usable.
  EXPECT_TRUE(form->Button1->isEnabled());
  EXPECT_TRUE(form->Button4->isEnabled());
  EXPECT_TRUE(form->RadioGroup1->isEnabled());
  EXPECT_FALSE(form->Button2->isEnabled());
  EXPECT_FALSE(form->Button3->isEnabled());
  for (QToolButton* b : {form->ToolButton1, form->ToolButton2, form->ToolButton3, form->ToolButton4,
                         form->ToolButton5}) {
    EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(b->icon().isNull());
  }
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 666);

  // Tab order of the command panel, then on to the output strip.
  std::vector<QWidget*> chain = {form->RadioGroup1Item(0)};
  const std::vector<QWidget*> expected = {
      form->Button1,     form->Button2,     form->ToolButton1, form->ToolButton2, form->ToolButton3,
      form->ToolButton4, form->ToolButton5, form->BitBtn3,     form->Button4,     form->BitBtn6,
      form->GIS,         form->Button3,     form->BitBtn4};
  for (size_t i = 0; i < expected.size(); ++i) chain.push_back(chain.back()->nextInFocusChain());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chain[i + 1], expected[i]);
  }
}

TEST_F(Form, TheModeToolsShowTheViewsModeAndZoomStepsLeaveItInZoomMode) {
  struct Step {
    const char* name;
    void (TForm1::*click)();
    QToolButton* TForm1::*button;
    TGIS_ViewerMode mode;
  };
  const Step steps[] = {
      {"pan", &TForm1::ToolButton2Click, &TForm1::ToolButton2, TGIS_ViewerMode::Drag},
      {"pan again: stays down", &TForm1::ToolButton2Click, &TForm1::ToolButton2,
       TGIS_ViewerMode::Drag},
      {"zoom in", &TForm1::ToolButton4Click, &TForm1::ToolButton4, TGIS_ViewerMode::Zoom},
      {"full extent and select", &TForm1::ToolButton1Click, &TForm1::ToolButton1,
       TGIS_ViewerMode::Select},
      {"zoom out", &TForm1::ToolButton5Click, &TForm1::ToolButton5, TGIS_ViewerMode::Zoom},
      {"zoom", &TForm1::ToolButton3Click, &TForm1::ToolButton3, TGIS_ViewerMode::Zoom},
  };
  // At start the view selects.
  EXPECT_TRUE(form->ToolButton1->isChecked());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Through the button, as the user clicks it.
    QTest::mouseClick(form.get()->*step.button, Qt::LeftButton);
    EXPECT_EQ(form->GIS->Mode(), step.mode);
    EXPECT_EQ(form->ToolButton1->isChecked(), step.mode == TGIS_ViewerMode::Select);
    EXPECT_EQ(form->ToolButton2->isChecked(), step.mode == TGIS_ViewerMode::Drag);
    EXPECT_EQ(form->ToolButton3->isChecked(), step.mode == TGIS_ViewerMode::Zoom);
    EXPECT_FALSE(form->ToolButton4->isChecked() || form->ToolButton5->isChecked());
  }
}

TEST_F(Form, ChoosingALayerRecognisesItsKindOrRefusesIt) {
  struct Case {
    const char* name;
    FixtureLayer layer;
    int kind;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {"drogi.shp", LineFixture(), 1, nullptr},
      {"dzialki.shp", PolygonFixture(), 2, nullptr},
      {"punkty.shp", PointFixture(), 0,
       "Warstwa punkty.shp nie została rozpoznana jako liniowa lub poligonowa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.messages.clear();
    const std::string path = write(c.name, c.layer);
    choose(path);
    EXPECT_EQ(form->Job.LayerKind, c.kind);
    EXPECT_TRUE(form->Button3->isEnabled());
    if (c.message) {
      EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
      EXPECT_TRUE(form->GIS->IsEmpty());
      EXPECT_FALSE(form->Button2->isEnabled());
      EXPECT_TRUE(form->Label4->text().isEmpty());
      EXPECT_EQ(form->Job.InputLayer, nullptr);
    } else {
      EXPECT_TRUE(dialogs.messages.empty());
      // The previous choice left the view: only this layer is shown.
      EXPECT_EQ(shownLayers(), std::vector<std::string>{c.name});
      EXPECT_TRUE(form->Button2->isEnabled());
      const std::string proposal = path.substr(0, path.size() - 4) + "_.shp";
      EXPECT_EQ(form->Label4->text().toStdString(), proposal);
      EXPECT_EQ(form->Job.OutputPath, proposal);
      EXPECT_EQ(form->Job.InputLayer->Params().Area.Color, 0xF0F0F0u);
    }
  }

  // A layer that cannot be opened is refused, and the message says why: a
  // damaged shapefile with the storage's cause, a source of another format
  // with GDAL's.
  WriteBytes(dir / "zepsuta.shp", "not a shapefile");
  WriteBytes(dir / "nc.gpkg", "SQLite format 3");
  // GDAL would wait on a FIFO for a writer, and the window with it.
  ASSERT_EQ(::mkfifo((dir / "kolejka.gpkg").c_str(), 0600), 0);
  const struct {
    const char* name;
    const char* why;
  } refused[] = {
      {"zepsuta.shp", "zepsuta.shp\" has wrong format or was corrupted"},
      {"nc.gpkg", "nc.gpkg' not recognized as a supported file format"},
      {"kolejka.gpkg", "kolejka.gpkg: to kolejka FIFO, nie zwykły plik ani katalog"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    dialogs.messages.clear();
    choose(dir / r.name);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("Wybrana warstwa nie może być otwarta: ", 0), 0u)
        << dialogs.messages[0];
    EXPECT_NE(dialogs.messages[0].find(r.why), std::string::npos) << dialogs.messages[0];
    EXPECT_TRUE(form->GIS->IsEmpty());
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_TRUE(form->Label4->text().isEmpty());
  }

  // A cancelled dialog changes nothing.
  dialogs.opens.push_back(std::nullopt);
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(Form, ProposalCutsAtTheLastDotOfTheFileName) {
  std::filesystem::create_directories(dir.path() / "dane.2011");
  const std::string path = write("dane.2011/drogi.shp", LineFixture());
  choose(path);
  EXPECT_EQ(form->Label4->text().toStdString(), (dir.path() / "dane.2011" / "drogi_.shp").string());

  // A main file without any "." in its path: the whole path is the base.
  ASSERT_EQ(dir.path().string().find('.'), std::string::npos);
  const std::string bare = dir / "drogi";
  std::filesystem::copy_file(path, bare);
  for (const char* ext : {".shx", ".dbf"}) {
    std::filesystem::copy_file(dir / ("dane.2011/drogi" + std::string(ext)), bare + ext);
  }
  choose(bare);
  EXPECT_EQ(form->Label4->text().toStdString(), bare + "_.shp");
}

TEST_F(Form, OutputNameChoiceRefusesWrongExtensionAndTheInputItself) {
  const std::string input = write("drogi.shp", LineFixture());
  choose(input);
  const std::string proposal = form->Job.OutputPath;
  std::filesystem::create_directories(dir.path() / "inny");
  const std::string elsewhere = (dir.path() / "inny" / "drogi.shp").string();
  struct Case {
    std::optional<std::string> chosen;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {dir / "wynik.SHP", "Niedopuszczalne rozszerzenie pliku"},
      {dir / "wynik.shp.bak", "Niedopuszczalne rozszerzenie pliku"},
      {input, "Nie mozna zapisać warstwy pod tą samą nazwą"},
      {dir / "wynik.xyz", "Niedopuszczalne rozszerzenie pliku"},
      {std::nullopt, nullptr},
      {elsewhere, nullptr},
      // Another format GDAL writes: the run goes through it.
      {dir / "wynik.gpkg", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.value_or("(cancel)"));
    dialogs.messages.clear();
    const std::string before = form->Job.OutputPath;
    dialogs.saves.push_back(c.chosen);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    if (c.message) {
      EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
      EXPECT_EQ(form->Job.OutputPath, before);
      EXPECT_EQ(form->Label4->text().toStdString(), before);
    } else {
      EXPECT_TRUE(dialogs.messages.empty());
      const std::string expected = c.chosen ? *c.chosen : proposal;
      EXPECT_EQ(form->Job.OutputPath, expected);
      EXPECT_EQ(form->Label4->text().toStdString(), expected);
    }
  }
}

TEST_F(Form, AJobThroughTheButtonsSmoothsShowsTheResultAndGivesTheControlsBack) {
  const std::string input = write("dzialki.shp", PolygonFixture());
  choose(input);
  form->SetRadioGroup1ItemIndex(0);
  form->GIS->grab().save(
      QString::fromStdString((ArtefactDir() / "window-before-job.png").string()));
  form->grab().save(QString::fromStdString((ArtefactDir() / "form-before-job.png").string()));

  const QImage before = form->GIS->grab().toImage();
  // Inside the first square the light grey fill, inside its hole white.
  const QPointF inside = form->GIS->Transform().ToScreen({20, 20});
  const QPointF hole = form->GIS->Transform().ToScreen({50, 50});
  EXPECT_EQ(before.pixelColor(inside.toPoint()), QColor(240, 240, 240));
  EXPECT_EQ(before.pixelColor(hole.toPoint()), QColor(Qt::white));
  EXPECT_EQ(CountPixels(before, IsResultBlue), 0);

  bool checkedAtEnd = false;
  dialogs.onMessage = [&](const std::string& text) {
    if (text != "Zakończono wygładzanie") return;
    checkedAtEnd = true;
    // The end message comes before the controls are given back.
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->Button4->isEnabled());
    EXPECT_FALSE(form->Timer1->isActive());
    // The gauge stands full.
    EXPECT_GT(form->Gauge1->maximum(), 0);
    EXPECT_EQ(form->Gauge1->value(), form->Gauge1->maximum());
  };
  start();
  EXPECT_TRUE(checkedAtEnd);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Zakończono wygładzanie"});
  expectIdleAfterRun();
  EXPECT_EQ(form->Job.SmoothingDegree, 1);
  EXPECT_EQ(shownLayers(), (std::vector<std::string>{"dzialki.shp", "dzialki_.shp"}));

  form->GIS->grab().save(QString::fromStdString((ArtefactDir() / "window-after-job.png").string()));
  form->grab().save(QString::fromStdString((ArtefactDir() / "form-after-job.png").string()));
  const QImage after = form->GIS->grab().toImage();
  EXPECT_GT(CountPixels(after, IsResultBlue), 200);
  // The result is drawn without fill over the input.
  EXPECT_EQ(after.pixelColor(form->GIS->Transform().ToScreen({20, 20}).toPoint()),
            QColor(240, 240, 240));

  const OgrLayer out = ReadWithOgr(form->Job.OutputPath);
  ASSERT_TRUE(out.opened);
  EXPECT_EQ(out.geometryType, "POLYGON");
  ASSERT_EQ(out.features.size(), 2u);
  EXPECT_EQ(out.features[0].parts.size(), 2u);
  EXPECT_TRUE(out.messages.empty());
  for (const char* ext : {".~shp", ".~shx", ".~dbf"}) {
    EXPECT_FALSE(std::filesystem::exists(dir / ("dzialki_" + std::string(ext))));
  }

  // A further run needs a new choice of the input, which removes the result.
  choose(input);
  EXPECT_TRUE(form->Button2->isEnabled());
  EXPECT_EQ(shownLayers(), std::vector<std::string>{"dzialki.shp"});
}

TEST_F(Form, AFailedJobIsShownAndGivesTheControlsBack) {
  const std::string input = write("drogi.shp", LineFixture());
  std::filesystem::create_directories(dir.path() / "inny");
  struct Case {
    const char* name;
    std::string output;
    const char* messagePrefix;
  };
  const Case cases[] = {
      // The output's folder does not exist: the first write fails, and the
      // user is told so in Polish, about their output.
      {"unwritable", (dir.path() / "brak" / "wynik.shp").string(),
       "Nie można zapisać pliku wynikowego "},
      // The input's file name in another folder would clash in the view:
      // refused before anything is written.
      {"name clash", (dir.path() / "inny" / "drogi.shp").string(), "0080 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    choose(input);
    dialogs.saves.push_back(c.output);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    dialogs.messages.clear();
    start();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind(c.messagePrefix, 0), 0u) << dialogs.messages[0];
    EXPECT_EQ(dialogs.messages[0].find("Error"), std::string::npos) << dialogs.messages[0];
    expectIdleAfterRun();
    EXPECT_FALSE(std::filesystem::exists(c.output));
    EXPECT_EQ(shownLayers(), std::vector<std::string>{"drogi.shp"});
  }
}

TEST_F(Form, EscDuringTheFinalWriteKeepsThePreviousOutputAndSaysSo) {
  const std::string input = write("dzialki.shp", PolygonFixture());
  const std::string base = (dir.path() / "dzialki_").string();
  choose(input);

  // A first run counts the writes of a job on this input.
  const int writes = runCountingWrites();
  ASSERT_GE(writes, 1);

  const std::map<std::string, std::string> previous = {{".shp", ReadBytes(base + ".shp")},
                                                       {".shx", ReadBytes(base + ".shx")},
                                                       {".dbf", ReadBytes(base + ".dbf")}};
  // The map view stops a write itself when it has the focus; elsewhere the
  // key reaches the window.
  struct Case {
    const char* name;
    QWidget* receiver;
  };
  const Case cases[] = {{"Esc to the window", form.get()}, {"Esc to the map view", form->GIS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This run is interrupted by Esc at its last write, the only one under
    // the output's name: the first run's output must stay as it was.
    choose(input);
    std::map<std::string, std::string> atLastWrite;
    int seen = 0;
    QMetaObject::Connection pressing =
        QObject::connect(form->GIS, &TGIS_ViewerWnd::busyStarted, form.get(), [&] {
          if (++seen != writes) return;
          for (const char* ext : {".shp", ".shx", ".dbf"}) atLastWrite[ext] = ReadBytes(base + ext);
          QCoreApplication::postEvent(
              c.receiver, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
    bool checkedAtMessage = false;
    dialogs.onMessage = [&](const std::string&) {
      checkedAtMessage = true;
      // Nothing was saved: the result is neither listed nor drawn.
      EXPECT_EQ(shownLayers(), std::vector<std::string>{"dzialki.shp"});
      EXPECT_EQ(CountPixels(form->GIS->grab().toImage(), IsResultBlue), 0);
    };
    dialogs.messages.clear();
    start();
    QObject::disconnect(pressing);
    dialogs.onMessage = nullptr;
    EXPECT_EQ(seen, writes);
    EXPECT_TRUE(checkedAtMessage);
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobInterruptedMessage});
    EXPECT_TRUE(atLastWrite == previous);
    for (const auto& [ext, bytes] : previous) {
      SCOPED_TRACE(ext);
      EXPECT_FALSE(bytes.empty());
      EXPECT_EQ(ReadBytes(base + ext), bytes);
      EXPECT_FALSE(std::filesystem::exists(base + ext + "~tmp"));
      EXPECT_FALSE(std::filesystem::exists(base + "~job" + ext));
      EXPECT_FALSE(std::filesystem::exists(base + "~job" + ext + "~tmp"));
    }
    const OgrLayer out = ReadWithOgr(base + ".shp");
    EXPECT_TRUE(out.opened);
    EXPECT_TRUE(out.messages.empty());
    expectIdleAfterRun();
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(Form, EscDuringTheSmoothingStopsTheJobAndKeepsThePreviousOutput) {
  // Several seconds of work on one thread at degree 3: far more than the
  // test needs before it presses Esc.
  const std::string input = write("dlugie.shp", LongLinesFixture(80, 10000));
  // An earlier output of this input, which the stopped job must leave whole.
  const std::string base = (dir.path() / "dlugie_").string();
  WriteShapefile(base + ".shp", LineFixture());
  std::map<std::string, std::string> previous;
  for (const char* ext : {".shp", ".shx", ".dbf"}) previous[ext] = ReadBytes(base + ext);
  choose(input);
  form->Job.Threads = 1;
  form->SetRadioGroup1ItemIndex(2);

  int writes = 0;
  QObject::connect(form->GIS, &TGIS_ViewerWnd::busyStarted, form.get(), [&] { ++writes; });
  // Once the job has smoothed a few shapes, Esc goes to whatever has the
  // focus, as a key press would.
  bool escSent = false;
  QTimer probe;
  probe.setInterval(20);
  QObject::connect(&probe, &QTimer::timeout, form.get(), [&] {
    // Two of the 80 shapes: a gauge step of each shape.
    if (escSent || !form->JobRunning() || form->Gauge1->value() < form->Gauge1->maximum() / 40)
      return;
    escSent = true;
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : form.get(), Qt::Key_Escape);
  });
  probe.start();
  // A broken stop path fails here instead of running the whole job.
  bool guardFired = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, form.get(), [&] {
    guardFired = true;
    form->close();
  });
  guard.start(60000);

  dialogs.messages.clear();
  start();
  probe.stop();
  guard.stop();
  ASSERT_TRUE(escSent);
  EXPECT_FALSE(guardFired) << "Esc did not stop the job";
  // The smoothing was stopped, not a write.
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{GisMessageText(GisMessage::GIS_RS_ERR_SMOOTHINGSTOPPED)});
  // Stopped before the last save, which is the only write the view reports.
  EXPECT_EQ(writes, 0);
  for (const auto& [ext, bytes] : previous) {
    SCOPED_TRACE(ext);
    EXPECT_EQ(ReadBytes(base + ext), bytes);
    EXPECT_FALSE(std::filesystem::exists(base + "~job" + ext));
  }
  EXPECT_EQ(shownLayers(), std::vector<std::string>{"dlugie.shp"});
  expectIdleAfterRun();
  EXPECT_TRUE(form->isVisible());
  // The window works on: the same input smooths again after a new choice.
  choose(input);
  EXPECT_TRUE(form->Button2->isEnabled());
}

TEST_F(Form, TheWindowStaysAliveDuringALongJobAndClosesSafelyMidJob) {
  // About 800,000 input vertices at degree 3: several seconds of work, far
  // more than the test needs before it closes the window.
  const std::string input = write("dlugie.shp", LongLinesFixture(80, 10000));
  choose(input);
  // One thread keeps the job long on any machine.
  form->Job.Threads = 1;
  form->SetRadioGroup1ItemIndex(2);
  form->ToolButton2Click();  // drag mode
  // The window's own blink period is not what is tested here: only "it blinks
  // during the job" matters, and a short period keeps that independent of the
  // machine's speed.
  form->Timer1->setInterval(50);

  std::set<QString> captions;
  QObject::connect(form->Timer1, &QTimer::timeout, form.get(),
                   [&] { captions.insert(form->windowTitle()); });
  int gaugeMoves = 0;
  QObject::connect(form->Gauge1, &QProgressBar::valueChanged, form.get(),
                   [&](int v) { gaugeMoves += v > 0 ? 1 : 0; });

  // Once the job is well under way: pan the view, then close the window.
  bool panned = false;
  bool closeSent = false;
  QTimer probe;
  probe.setInterval(50);
  QObject::connect(&probe, &QTimer::timeout, form.get(), [&] {
    if (!form->JobRunning()) return;
    if (!panned && captions.size() >= 2) {
      const GeoPoint centre = form->GIS->Transform().Centre();
      QTest::mousePress(form->GIS, Qt::LeftButton, {}, QPoint(300, 250));
      QTest::mouseMove(form->GIS, QPoint(340, 250));
      QTest::mouseRelease(form->GIS, Qt::LeftButton, {}, QPoint(340, 250));
      panned = form->GIS->Transform().Centre().X < centre.X;
      // The job holds a shape now: the drag only moved the cached picture.
      EXPECT_TRUE(form->GIS->LayersLocked());
      EXPECT_TRUE(form->GIS->IsStale());
    } else if (panned && !closeSent) {
      closeSent = true;
      form->close();
    }
  });
  probe.start();
  // A broken cancel path fails here instead of hanging.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { FAIL() << "the job did not stop"; });
  guard.start(60000);

  start();
  probe.stop();
  guard.stop();
  EXPECT_TRUE(panned);
  EXPECT_TRUE(closeSent);
  EXPECT_TRUE(captions.count(QString()) == 1 && captions.count(caption) == 1);
  EXPECT_GT(gaugeMoves, 0);
  // Stopped: no end message, and the window closes once the job unwound.
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(form->JobRunning());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
}

TEST_F(Form, PanningAndZoomingDuringAJobLeaveItsResultUnchanged) {
  const std::string input = write("linie.shp", LongLinesFixture(20, 10000));
  const std::string output = dir / "linie_.shp";
  choose(input);
  start();
  const std::string quiet = ReadBytes(output);
  ASSERT_FALSE(quiet.empty());

  // The quiet run used every core; this one uses one, which keeps it long
  // enough to pan during it and shows both give the same file.
  choose(input);
  form->Job.Threads = 1;
  form->ToolButton2Click();
  int moves = 0;
  QTimer mover;
  mover.setInterval(5);
  QObject::connect(&mover, &QTimer::timeout, form.get(), [&] {
    if (!form->JobRunning()) return;
    ++moves;
    const QPoint from(300, 250);
    const QPoint to = from + QPoint(moves % 2 ? 25 : -25, 10);
    QTest::mousePress(form->GIS, Qt::LeftButton, {}, from);
    QTest::mouseMove(form->GIS, to);
    QTest::mouseRelease(form->GIS, Qt::LeftButton, {}, to);
    form->ToolButton4Click();
    form->ToolButton5Click();
  });
  mover.start();
  start();
  mover.stop();
  EXPECT_GT(moves, 3);
  EXPECT_EQ(ReadBytes(output), quiet);
  EXPECT_EQ(dialogs.messages.back(), "Zakończono wygładzanie");
}

}  // namespace
}  // namespace curvista::testing
