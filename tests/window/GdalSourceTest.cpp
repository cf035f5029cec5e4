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
      {{"drogi", LineFixture()}, {"punkty", PointFixture()}, {"dzialki", PolygonFixture()}});

  // The picker lists the line and polygon layers only; a cancel leaves the
  // window as it was.
  dialogs.layerChoices.push_back(std::nullopt);
  choose(gpkg);
  ASSERT_EQ(dialogs.pickersShown.size(), 1u);
  const std::vector<std::pair<std::string, std::string>> expected = {{"drogi", "linie"},
                                                                     {"dzialki", "poligony"}};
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
  EXPECT_EQ(form->SourceLayerName(), "dzialki");
  EXPECT_EQ(shownLayers(), std::vector<std::string>{"dwie.gpkg"});
  // The picked layer is the one drawn: the two squares' box, not the lines'.
  const GeoExtent shown = form->GIS->FullExtent();
  EXPECT_EQ(shown.XMin, 0);
  EXPECT_EQ(shown.XMax, 170);
  EXPECT_EQ(shown.YMax, 100);
  // The output in the input's format, beside it.
  EXPECT_EQ(form->Label4->text().toStdString(), std::string(dir / "dwie_.gpkg"));
  ASSERT_TRUE(form->Button2->isEnabled());

  start();
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{JobDoneMessage});
  EXPECT_EQ(shownLayers(), (std::vector<std::string>{"dwie.gpkg", "dwie_.gpkg"}));
  EXPECT_EQ(layersOf(dir / "dwie_.gpkg"), std::vector<std::string>{"dzialki"});
  EXPECT_NE(form->Label5->text().toStdString().find("Obiekty: 2,"), std::string::npos)
      << form->Label5->text().toStdString();

  // The same smoothing as the shapefile path gives the same layer, read by
  // GDAL from both outputs.
  const std::string shp = dir / "dzialki.shp";
  WriteShapefile(shp, PolygonFixture());
  choose(shp);
  start();
  EXPECT_EQ(dialogs.messages.back(), JobDoneMessage);
  const OgrLayer fromGpkg = ReadWithOgr(dir / "dwie_.gpkg");
  const OgrLayer fromShp = ReadWithOgr(dir / "dzialki_.shp");
  ASSERT_EQ(fromGpkg.features.size(), 2u);
  ASSERT_EQ(fromShp.features.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(fromGpkg.features[i].parts, fromShp.features[i].parts) << i;
    // Smoothed: more points than the input's rings.
    EXPECT_GT(fromGpkg.features[i].parts[0].size(), 5u);
  }

  // The result is drawn: the view shows the smoothed squares in the result's colour.
  dialogs.layerChoices.push_back(1);
  choose(gpkg);
  start();
  QCoreApplication::processEvents();
  EXPECT_GT(CountPixels(form->GIS->grab().toImage(), IsResultBlue), 100);
}

}  // namespace
}  // namespace curvista::testing
