// How a run ends in the window: the gauge's one sweep over the smoothing
// and the final write, the write's Polish strip, an Esc that comes once the
// output is in place, the summary beside the end message, a combination of
// options the job cannot honour refused before anything is written, and an
// output that cannot be written now told in Polish, naming it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CliPath.h"
#include "EGIS_Exception.h"
#include "FileBytes.h"
#include "GisFileSet.h"
#include "TForm1.h"
#include "TGIS_ViewerWnd.h"
#include "WindowTestSupport.h"

namespace curvista::testing {
namespace {

class RunOutcome : public FormFixture {};

// The plain polygons with one more hole that runs there and back (A-B-A):
// it bounds nothing, so the run leaves it out and counts it.
FixtureLayer ringThereAndBack() {
  FixtureLayer layer = PolygonFixture();
  layer.records[0].parts.push_back({{10, 10}, {20, 10}, {10, 10}});
  return layer;
}

TEST_F(RunOutcome, TheGaugeSweepsOnceOverSmoothingAndWriteAndALateEscIsToldSo) {
  const std::string input = dir / "dlugie.shp";
  WriteShapefile(input, LongLinesFixture(40, 5000));
  const std::string output = dir / "dlugie_.shp";
  choose(input);

  const int writes = runCountingWrites();
  ASSERT_GE(writes, 1);
  ASSERT_EQ(dialogs.messages, std::vector<std::string>{JobDoneMessage});

  choose(input);
  dialogs.messages.clear();
  std::vector<int> values;
  QObject::connect(form->Gauge1, &QProgressBar::valueChanged, form.get(),
                   [&](int v) { values.push_back(v); });
  std::vector<QString> texts;
  int atFinalWrite = -1;
  int started = 0;
  int ended = 0;
  QObject::connect(form->GIS, &TGIS_ViewerWnd::busyStarted, form.get(), [&](const QString& text) {
    texts.push_back(text);
    if (++started == writes) atFinalWrite = form->Gauge1->value();
  });
  // Once the final write has renamed its files, the key comes too late.
  QObject::connect(form->GIS, &TGIS_ViewerWnd::busyEnded, form.get(), [&] {
    if (++ended != writes) return;
    QCoreApplication::postEvent(form.get(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  });
  int atMessage = -1;
  dialogs.onMessage = [&](const std::string&) { atMessage = form->Gauge1->value(); };
  start();
  dialogs.onMessage = nullptr;

  ASSERT_EQ(ended, writes);
  const int full = form->Gauge1->maximum();
  ASSERT_GT(full, 0);
  // One sweep: the gauge only rises until the end message, where it stands
  // full, and is empty again after it.
  ASSERT_FALSE(values.empty());
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end() - 1)) << "the gauge went back";
  EXPECT_EQ(atMessage, full);
  EXPECT_EQ(values.back(), 0);
  // The smoothing took it well along, and the write takes it the rest.
  EXPECT_GT(atFinalWrite, full / 2);
  EXPECT_LT(atFinalWrite, full);
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("Zapisywanie ")));
    EXPECT_FALSE(text.contains(QStringLiteral("Saving")));
  }
  // The result was in place when the key came: it stays, and is shown.
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{FormatGisMessage(GisMessage::GIS_RS_MSG_STOPTOOLATE, output)});
  EXPECT_EQ(shownLayers(), (std::vector<std::string>{"dlugie.shp", "dlugie_.shp"}));
  const OgrLayer out = ReadWithOgr(output);
  EXPECT_EQ(out.features.size(), 40u);
  EXPECT_FALSE(form->JobRunning());
  EXPECT_FALSE(form->StopRequested());
}

TEST_F(RunOutcome, TheSummaryOfTheCommandLineStandsInTheFreeStripBesideTheEndMessage) {
  // Nothing before a run.
  EXPECT_TRUE(form->Label5->text().isEmpty());
  const struct {
    const char* name;
    FixtureLayer layer;
    const char* figures;  // part of the summary this layer must give
  } cases[] = {
      {"drogi.shp", LineFixture(), "Obiekty: 3, węzły wejściowe: 12, węzły wyjściowe: 24,"},
      {"luki.shp", SelfCrossingArcs(), ", naprawione linie: 1,"},
      {"stawy.shp", ringThereAndBack(), ", pominięte pierścienie: 1,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir / c.name;
    WriteShapefile(input, c.layer);
    choose(input);
    dialogs.messages.clear();
    start();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobDoneMessage});
    // The same figures the command line prints for the same layer.
    const ChildResult cli =
        RunChild({CliPath(), "--overwrite", "-d", "2", "-o", dir / "cli.shp", input});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    const std::string cliSummary = cli.out.substr(cli.out.find('\n') + 1);
    const std::string shown = form->Label5->text().toStdString();
    const auto withoutTime = [](const std::string& s) { return s.substr(0, s.find(", czas: ")); };
    EXPECT_EQ(withoutTime(shown), withoutTime(cliSummary)) << shown << " / " << cliSummary;
    EXPECT_NE(shown.find(c.figures), std::string::npos) << shown;
  }
  // In the output strip, clear of its original controls, and wide enough.
  EXPECT_EQ(form->Label5->parentWidget(), static_cast<QWidget*>(form->Panel3));
  EXPECT_TRUE(form->Panel3->rect().contains(form->Label5->geometry()));
  for (QWidget* other :
       {static_cast<QWidget*>(form->Label1), static_cast<QWidget*>(form->Label4),
        static_cast<QWidget*>(form->Button3), static_cast<QWidget*>(form->BitBtn4)}) {
    SCOPED_TRACE(other->objectName().toStdString());
    EXPECT_FALSE(other->geometry().intersects(form->Label5->geometry()));
  }
  const QFontMetrics metrics(form->Label5->font());
  EXPECT_LE(metrics
                .boundingRect(form->Label5->geometry().adjusted(0, 0, 0, 100), Qt::TextWordWrap,
                              form->Label5->text())
                .height(),
            form->Label5->height());
}

TEST_F(RunOutcome, SharedBoundariesWithZAndMOnAMeasuredLayerKeepTheZAndM) {
  WriteBytes(dir / "zm.csv",
             "id,WKT\n1,\"POLYGON ZM ((0 0 5 1,0 10 5 2,10 10 5 3,10 0 5 4,0 0 5 1))\"\n"
             "2,\"POLYGON ZM ((10 0 7 1,10 10 7 2,20 10 7 3,20 0 7 4,10 0 7 1))\"\n");
  const ChildResult made =
      RunChild({"/usr/bin/ogr2ogr", "-q", "-nlt", "POLYGONZM", "-oo", "GEOM_POSSIBLE_NAMES=WKT",
                "-oo", "KEEP_GEOM_COLUMNS=NO", dir / "dzialki.shp", dir / "zm.csv"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  choose(dir / "dzialki.shp");
  // Both boxes, either alone, and neither: every run is done, and the
  // output keeps Z and M exactly when "zachowaj Z i M" is checked.
  for (const auto& [coverage, zm] : {std::pair{true, true}, std::pair{true, false},
                                     std::pair{false, true}, std::pair{false, false}}) {
    SCOPED_TRACE(std::string(coverage ? "coverage" : "plain") + (zm ? ", Z and M" : ", 2D"));
    dialogs.messages.clear();
    choose(dir / "dzialki.shp");
    form->CheckBox1->setChecked(coverage);
    form->CheckBox2->setChecked(zm);
    start();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobDoneMessage});
    const ChildResult info =
        RunChild({"/usr/bin/ogrinfo", "-ro", "-so", "-al", dir / "dzialki_.shp"});
    EXPECT_NE(info.out.find(zm ? "Geometry: 3D Measured Polygon" : "Geometry: Polygon"),
              std::string::npos)
        << info.out;
  }
}

TEST_F(RunOutcome, ALockedOrReadOnlyOutputIsToldInPolishNamingTheOutput) {
  const std::string input = dir / "drogi.shp";
  WriteShapefile(input, LineFixture());
  struct Case {
    const char* name;
    // Readies the output's folder; "" or why the case cannot be made here.
    std::function<std::string(const std::string& output, int& heldFd)> setUp;
    const char* says;
  };
  const Case cases[] = {
      {"another run writes the output",
       [](const std::string& output, int& heldFd) {
         heldFd = ::open(GisFileSet(output).LockName().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
         return heldFd >= 0 && ::flock(heldFd, LOCK_EX | LOCK_NB) == 0 ? "" : "flock failed";
       },
       "jest właśnie zapisywany"},
      {"a read-only folder",
       [](const std::string& output, int&) {
         const std::string folder = std::filesystem::path(output).parent_path();
         return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0
                    ? ""
                    : "mounting a tmpfs is not permitted here";
       },
       "Nie można zapisać pliku wynikowego"},
  };
  int index = 0;
  // A GeoPackage output is written through the GDAL module, under the same lock.
  for (const char* outputName : {"wynik.shp", "wynik.gpkg"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + outputName);
      const std::filesystem::path folder = dir.path() / ("wyniki" + std::to_string(++index));
      std::filesystem::create_directory(folder);
      const std::string output = folder / outputName;
      int heldFd = -1;
      if (const std::string why = c.setUp(output, heldFd); !why.empty()) {
        std::cout << "[ SKIPPED  ] " << c.name << ": " << why << "\n";
        continue;
      }
      choose(input);
      dialogs.saves.push_back(output);
      QTest::mouseClick(form->Button3, Qt::LeftButton);
      dialogs.messages.clear();
      start();
      if (heldFd >= 0) ::close(heldFd);
      ::umount(folder.c_str());
      ASSERT_EQ(dialogs.messages.size(), 1u);
      const std::string& shown = dialogs.messages[0];
      EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
      EXPECT_NE(shown.find(output), std::string::npos) << shown;
      EXPECT_EQ(shown.find("~lock"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
      EXPECT_FALSE(std::filesystem::exists(output));
      EXPECT_TRUE(form->Button1->isEnabled());
      EXPECT_EQ(shownLayers(), std::vector<std::string>{"drogi.shp"});
    }
}

}  // namespace
}  // namespace curvista::testing
