// The window with sources of other formats, read and written through the
// GDAL module: the fixtures are our own shapefiles turned into GeoPackages
// by ogr2ogr, and the outputs are read back by GDAL's own tools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <map>
#include <set>
#include <sstream>

#include "CliPath.h"
#include "FileBytes.h"
#include "StorageFixtures.h"
#include "TForm1.h"
#include "TGIS_ViewerWnd.h"
#include "WindowTestSupport.h"

namespace curvista::testing {
namespace {

class GdalSource : public FormFixture {
 protected:
  // A GeoPackage of our shapefiles, one layer each under its given name.
  std::string geoPackage(const std::string& name,
                         const std::vector<std::pair<std::string, FixtureLayer>>& layers) {
    const std::string gpkg = dir / name;
    for (const auto& [layerName, layer] : layers) {
      const std::string shp = dir / (layerName + "_src.shp");
      WriteShapefile(shp, layer);
      std::vector<std::string> args = {"/usr/bin/ogr2ogr", "-f", "GPKG"};
      if (std::filesystem::exists(gpkg)) args.push_back("-update");
      for (const std::string& a : {gpkg, shp, std::string("-nln"), layerName}) args.push_back(a);
      const ChildResult made = RunChild(args);
      EXPECT_EQ(made.exitCode, 0) << made.err;
    }
    return gpkg;
  }
  static std::vector<std::string> layersOf(const std::string& source) {
    const ChildResult run = RunChild({"/usr/bin/ogrinfo", "-q", "-ro", source});
    std::vector<std::string> names;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      const auto colon = line.find(": ");
      const auto paren = line.find(" (");
      if (colon != std::string::npos && paren != std::string::npos && paren > colon)
        names.push_back(line.substr(colon + 2, paren - colon - 2));
    }
    return names;
  }
};

TEST_F(GdalSource, AGeoPackageOfTwoLayersOpensThePickedOneAndSmoothsIt) {
  CURVISTA_REQUIRE_OGR();
  const std::string gpkg = geoPackage(
      "dwie.gpkg",
      {{"drogi", LineFixture()}, {"punkty", PointFixture()}, {"działki gminy", PolygonFixture()}});

  // The picker lists the line and polygon layers only; a cancel leaves the
  // window as it was.
  dialogs.layerChoices.push_back(std::nullopt);
  choose(gpkg);
  ASSERT_EQ(dialogs.pickersShown.size(), 1u);
  const std::vector<std::pair<std::string, std::string>> expected = {{"drogi", "linie"},
                                                                     {"działki gminy", "poligony"}};
  std::vector<std::pair<std::string, std::string>> listed;
  for (const LayerChoice& c : dialogs.pickersShown[0]) listed.emplace_back(c.Name, c.Kind);
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(form->GIS->IsEmpty());
  EXPECT_FALSE(form->Button2->isEnabled());
  EXPECT_TRUE(dialogs.messages.empty());

  dialogs.layerChoices.push_back(1);
  choose(gpkg);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(form->Job.LayerKind, SmoothingJob::KindPolygons);
  EXPECT_EQ(form->SourceLayerName(), "działki gminy");
  EXPECT_EQ(shownLayers(), std::vector<std::string>{"dwie.gpkg"});
  // The picked layer is the one drawn: the two squares' box, not the lines'.
  const GeoExtent shown = form->GIS->FullExtent();
  EXPECT_EQ(shown.XMin, 0);
  EXPECT_EQ(shown.XMax, 170);
  EXPECT_EQ(shown.YMax, 100);
  // The output in the input's format, beside it.
  EXPECT_EQ(form->Label4->text().toStdString(), std::string(dir / "dwie_.gpkg"));
  ASSERT_TRUE(form->Button2->isEnabled());
  // The source itself (it holds the layer being read) is refused as an output.
  dialogs.saves.push_back(gpkg);
  QTest::mouseClick(form->Button3, Qt::LeftButton);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobSameNameMessage});
  EXPECT_EQ(form->Job.OutputPath, std::string(dir / "dwie_.gpkg"));
  // Named another way, it passes the dialog, and the run refuses it before
  // anything is written.
  const std::string sourceBytes = ReadBytes(gpkg);
  dialogs.messages.clear();
  dialogs.saves.push_back(dir / "./dwie.gpkg");
  QTest::mouseClick(form->Button3, Qt::LeftButton);
  EXPECT_TRUE(dialogs.messages.empty());
  start();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find(JobSameNameMessage), std::string::npos) << dialogs.messages[0];
  EXPECT_EQ(ReadBytes(gpkg), sourceBytes);
  dialogs.layerChoices.push_back(1);
  choose(gpkg);
  dialogs.messages.clear();

  start();
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobDoneMessage});
  EXPECT_EQ(shownLayers(), (std::vector<std::string>{"dwie.gpkg", "dwie_.gpkg"}));
  EXPECT_EQ(layersOf(dir / "dwie_.gpkg"), std::vector<std::string>{"działki gminy"});
  EXPECT_NE(form->Label5->text().toStdString().find("Obiekty: 2,"), std::string::npos)
      << form->Label5->text().toStdString();
  const OgrLayer fromGpkg = ReadWithOgr(dir / "dwie_.gpkg");

  // The other layer into the same output: it joins the first, which stays.
  dialogs.layerChoices.push_back(0);
  choose(gpkg);
  EXPECT_EQ(form->Label4->text().toStdString(), std::string(dir / "dwie_.gpkg"));
  dialogs.messages.clear();
  start();
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobDoneMessage});
  EXPECT_EQ(layersOf(dir / "dwie_.gpkg"), (std::vector<std::string>{"działki gminy", "drogi"}));

  // The same smoothing as the shapefile path gives the same layer, read by
  // GDAL from both outputs.
  const std::string shp = dir / "dzialki.shp";
  WriteShapefile(shp, PolygonFixture());
  choose(shp);
  start();
  EXPECT_EQ(dialogs.messages.back(), JobDoneMessage);
  const OgrLayer fromShp = ReadWithOgr(dir / "dzialki_.shp");
  ASSERT_EQ(fromGpkg.features.size(), 2u);
  ASSERT_EQ(fromShp.features.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(fromGpkg.features[i].parts, fromShp.features[i].parts) << i;
    // Smoothed: more points than the input's rings.
    EXPECT_GT(fromGpkg.features[i].parts[0].size(), 5u);
  }

  // A shapefile input to a GeoPackage output chosen in the save dialog.
  choose(shp);
  dialogs.saves.push_back(dir / "ze_shp.gpkg");
  QTest::mouseClick(form->Button3, Qt::LeftButton);
  dialogs.messages.clear();
  start();
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobDoneMessage});
  EXPECT_EQ(shownLayers(), (std::vector<std::string>{"dzialki.shp", "ze_shp.gpkg"}));
  const OgrLayer fromShpToGpkg = ReadWithOgr(dir / "ze_shp.gpkg");
  ASSERT_EQ(fromShpToGpkg.features.size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(fromShpToGpkg.features[i].parts, fromShp.features[i].parts) << i;
}

TEST_F(GdalSource, TheResultIsDrawnOverTheLayerAsForAShapefile) {
  CURVISTA_REQUIRE_OGR();
  // The sample layers, as one GeoPackage in a folder of its own.
  std::filesystem::create_directory(dir / "dane");
  const std::string gpkg = dir / "dane/wody.gpkg";
  for (const char* layer : {"rzeki", "jeziora"}) {
    std::vector<std::string> args = {"/usr/bin/ogr2ogr", "-f", "GPKG"};
    if (std::filesystem::exists(gpkg)) args.push_back("-update");
    for (const std::string& a :
         {gpkg, std::string(CURVISTA_SOURCE_DIR) + "/examples/" + layer + ".shp",
          std::string("-nln"), std::string(layer)})
      args.push_back(a);
    ASSERT_EQ(RunChild(args).exitCode, 0);
  }
  dialogs.layerChoices.push_back(1);
  choose(gpkg);
  ASSERT_EQ(dialogs.pickersShown.size(), 1u);
  ASSERT_EQ(dialogs.pickersShown[0].at(1).Name, "jeziora");
  const QImage before = form->GIS->grab().toImage();
  EXPECT_EQ(CountPixels(before, IsResultBlue), 0);
  const int filled = CountPixels(before, [](QColor c) { return c == QColor(240, 240, 240); });
  EXPECT_GT(filled, 1000);
  form->CheckBox3->setChecked(true);
  start();
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobDoneMessage});
  QCoreApplication::processEvents();
  const QImage after = form->GIS->grab().toImage();
  // The result's blue outlines over the input, whose fill still shows.
  EXPECT_GT(CountPixels(after, IsResultBlue), 500);
  EXPECT_GT(CountPixels(after, [](QColor c) { return c == QColor(240, 240, 240); }), filled / 2);
  form->grab().save(QString::fromStdString((ArtefactDir() / "window-geopackage.png").string()));
}

TEST_F(GdalSource, EachFormatOfTheOpenDialogOpensAndIsSmoothedIntoItself) {
  CURVISTA_REQUIRE_OGR();
  const std::string shp = dir / "dzialki.shp";
  WriteShapefile(shp, PolygonFixture());
  choose(shp);
  start();
  const OgrLayer expected = ReadWithOgr(dir / "dzialki_.shp");
  ASSERT_EQ(expected.features.size(), 2u);
  struct Case {
    const char* driver;
    const char* extension;
  };
  const Case cases[] = {{"GeoJSON", ".geojson"},
                        {"GeoJSON", ".json"},
                        {"FlatGeobuf", ".fgb"},
                        {"KML", ".kml"},
                        {"GML", ".gml"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::string input = dir / (std::string("źródło wód") + c.extension);
    const std::string output = dir / (std::string("źródło wód_") + c.extension);
    ASSERT_EQ(RunChild({"/usr/bin/ogr2ogr", "-f", c.driver, input, shp}).exitCode, 0);
    dialogs.messages.clear();
    choose(input);
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    EXPECT_EQ(form->Label4->text().toStdString(), output);
    EXPECT_EQ(form->Job.LayerKind, SmoothingJob::KindPolygons);
    start();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    if (std::string(c.extension) == ".gml") {
      // GML's writer adds a schema file beside the output, which the
      // output's replacement cannot take with it: refused before smoothing.
      EXPECT_NE(dialogs.messages[0].find("wybierz inny format"), std::string::npos)
          << dialogs.messages[0];
      EXPECT_FALSE(std::filesystem::exists(output));
      continue;
    }
    EXPECT_EQ(dialogs.messages[0], JobDoneMessage);
    OgrLayer result = ReadWithOgr(output);
    ASSERT_EQ(result.features.size(), 2u);
    // A FlatGeobuf with a spatial index keeps its features in the index's
    // order: the first points tell which is which.
    if (result.features[0].parts[0][0] != expected.features[0].parts[0][0])
      std::swap(result.features[0], result.features[1]);
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(result.features[i].parts.size(), expected.features[i].parts.size());
      for (size_t part = 0; part < result.features[i].parts.size(); ++part) {
        const auto& got = result.features[i].parts[part];
        const auto& want = expected.features[i].parts[part];
        ASSERT_EQ(got.size(), want.size());
        // Text formats keep fewer digits than a shapefile's doubles.
        for (size_t k = 0; k < got.size(); ++k) {
          EXPECT_NEAR(got[k].first, want[k].first, 1e-6);
          EXPECT_NEAR(got[k].second, want[k].second, 1e-6);
        }
      }
    }
  }
}

TEST_F(GdalSource, EventsAreServedAndEscHeardWithinOneLongShape) {
  CURVISTA_REQUIRE_OGR();
  // One line whose smoothing at degree 3 is the whole run: no step of the
  // gauge comes before it ends.
  FixtureLayer layer;
  layer.shapeType = 3;
  layer.fields = {{"NUMER", 'N', 6, 0}};
  Ring line;
  for (int v = 0; v < 600'000; ++v) line.emplace_back(v * 0.1, v % 2);
  layer.records.push_back({{line}, {"1"}});
  const std::string input = geoPackage("dluga.gpkg", {{"dluga", layer}});
  choose(input);
  form->Job.Threads = 1;
  form->SetRadioGroup1ItemIndex(2);
  // A zero timer fires once for every time the window serves its events.
  int served = 0;
  bool escSent = false;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, form.get(), [&] {
    if (!form->JobRunning() || escSent || ++served < 4) return;
    escSent = true;
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : form.get(), Qt::Key_Escape);
  });
  probe.start();
  dialogs.messages.clear();
  start();
  probe.stop();
  EXPECT_TRUE(escSent) << "events served during the run: " << served;
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{GisMessageText(GisMessage::GIS_RS_ERR_SMOOTHINGSTOPPED)});
  EXPECT_FALSE(std::filesystem::exists(dir / "dluga_.gpkg"));
}

TEST_F(GdalSource, TheVertexLimitIsToldAsForAShapefileAndTheEarlierShapesAreSaved) {
  CURVISTA_REQUIRE_OGR();
  // After the two squares a ring whose smoothing at degree 3 needs more
  // points than a run may hold.
  FixtureLayer layer = PolygonFixture();
  const Ring big = RingOverTheVertexLimit(300);
  layer.records.push_back({{big}, {"duza"}});
  const std::string shp = dir / "duze.shp";
  WriteShapefile(shp, layer);
  const std::string gpkg = geoPackage("duze.gpkg", {{"duze", layer}});
  std::vector<std::vector<std::string>> told;
  for (const std::string& input : {shp, gpkg}) {
    SCOPED_TRACE(input);
    choose(input);
    form->SetRadioGroup1ItemIndex(2);
    dialogs.messages.clear();
    start();
    told.push_back(dialogs.messages);
    EXPECT_NE(form->Label5->text().toStdString().find("Obiekty: 2,"), std::string::npos)
        << form->Label5->text().toStdString();
  }
  EXPECT_EQ(told[0], (std::vector<std::string>{
                         GisMessageText(GisMessage::GIS_RS_ERR_TOOMANYVERTICES), JobDoneMessage}));
  EXPECT_EQ(told[1], told[0]);
  EXPECT_EQ(ReadWithOgr(dir / "duze_.gpkg").features.size(), 2u);
}

// Two squares side by side, sharing an edge, and a third apart.
FixtureLayer neighbours() {
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = {{"NAZWA", 'C', 12, 0}};
  layer.records = {{{Square(0, 0, 10, true)}, {"dzialka1"}},
                   {{Square(10, 0, 10, true)}, {"dzialka2"}},
                   {{Square(30, 0, 5, true)}, {"dzialka3"}}};
  return layer;
}

TEST_F(GdalSource, TheWindowsOptionsGoWithTheRunAsOnTheCommandLine) {
  CURVISTA_REQUIRE_OGR();
  const std::string flat = geoPackage("plaskie.gpkg", {{"dzialki", neighbours()}});
  // The same layer with Z (all 0): a measured layer.
  const std::string withZ = dir / "wysokie.gpkg";
  ASSERT_EQ(RunChild({"/usr/bin/ogr2ogr", "-f", "GPKG", "-dim", "XYZ", withZ, flat}).exitCode, 0);
  const auto geometryType = [](const std::string& source) {
    const ChildResult run = RunChild({"/usr/bin/ogrinfo", "-ro", "-so", source, "dzialki"});
    const auto at = run.out.find("Geometry: ");
    return at == std::string::npos ? run.out + run.err
                                   : run.out.substr(at + 10, run.out.find('\n', at) - at - 10);
  };
  struct Case {
    const char* name;
    const std::string& input;
    bool coverage, zm, attributes;
    std::vector<std::string> cliFlags;  // the same run on the command line
    const char* type;                   // the output's geometry type
  };
  const Case cases[] = {
      {"designed defaults", flat, false, false, false, {"--no-attributes", "--2d"}, "Polygon"},
      {"attributes kept", flat, false, false, true, {"--2d"}, "Polygon"},
      {"Z dropped by default", withZ, false, false, false, {"--no-attributes", "--2d"}, "Polygon"},
      {"Z kept", withZ, false, true, false, {"--no-attributes"}, "3D Polygon"},
      {"shared boundaries", flat, true, false, false, {"--coverage", "--no-attributes"}, "Polygon"},
      {"shared boundaries with Z kept",
       withZ,
       true,
       true,
       false,
       {"--coverage", "--no-attributes"},
       "3D Polygon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = c.input.substr(0, c.input.size() - 5) + "_.gpkg";
    std::filesystem::remove(output);
    choose(c.input);
    ASSERT_TRUE(form->Button2->isEnabled());
    form->CheckBox1->setChecked(c.coverage);
    form->CheckBox2->setChecked(c.zm);
    form->CheckBox3->setChecked(c.attributes);
    dialogs.messages.clear();
    start();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobDoneMessage});
    EXPECT_EQ(geometryType(output), c.type);
    const std::string cliOutput = dir / "cli.gpkg";
    std::filesystem::remove(cliOutput);
    std::vector<std::string> args = c.cliFlags;
    for (const std::string& a : {std::string("-q"), std::string("-o"), cliOutput, c.input})
      args.push_back(a);
    const ChildResult cli = RunProgram(CliPath(), args);
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    const OgrLayer fromWindow = ReadWithOgr(output);
    const OgrLayer fromCli = ReadWithOgr(cliOutput);
    ASSERT_EQ(fromWindow.features.size(), 3u);
    ASSERT_EQ(fromCli.features.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(fromWindow.features[i].parts, fromCli.features[i].parts);
      EXPECT_EQ(fromWindow.features[i].values, fromCli.features[i].values);
    }
    EXPECT_EQ(fromWindow.features[0].values,
              std::vector<std::string>{c.attributes ? "dzialka1" : ""});
  }
}

TEST_F(GdalSource, EscDuringTheSmoothingStopsTheModulesJobAndKeepsThePreviousOutput) {
  CURVISTA_REQUIRE_OGR();
  const std::string input = geoPackage("dlugie.gpkg", {{"dlugie", LongLinesFixture(80, 10000)}});
  // An earlier output, which the stopped job must leave whole.
  const std::string output = dir / "dlugie_.gpkg";
  geoPackage("dlugie_.gpkg", {{"dlugie", LineFixture()}});
  const std::string previous = ReadBytes(output);
  const auto entries = [&] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.insert(e.path().filename().string());
    return names;
  };
  const std::set<std::string> before = entries();
  choose(input);
  form->Job.Threads = 1;
  form->SetRadioGroup1ItemIndex(2);

  bool escSent = false;
  int lastGauge = 0;
  bool gaugeFell = false;
  QTimer probe;
  probe.setInterval(20);
  QObject::connect(&probe, &QTimer::timeout, form.get(), [&] {
    if (!form->JobRunning()) return;
    gaugeFell = gaugeFell || form->Gauge1->value() < lastGauge;
    lastGauge = form->Gauge1->value();
    // Two of the 80 shapes smoothed, told by the module's progress.
    if (escSent || form->Gauge1->value() < form->Gauge1->maximum() / 40) return;
    escSent = true;
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : form.get(), Qt::Key_Escape);
  });
  probe.start();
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
  EXPECT_FALSE(gaugeFell);
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{GisMessageText(GisMessage::GIS_RS_ERR_SMOOTHINGSTOPPED)});
  EXPECT_EQ(ReadBytes(output), previous);
  // Nothing of the stopped run is left beside it.
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(shownLayers(), std::vector<std::string>{"dlugie.gpkg"});
}

}  // namespace
}  // namespace curvista::testing
