// The map view and its drawing code on in-memory layers: colours, fills,
// the zoom factor, panning the cached picture while the layers are locked.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "EGIS_Exception.h"
#include "GisWKT.h"
#include "MapPainter.h"
#include "MapTransform.h"
#include "TGIS_LayerVector.h"
#include "TGIS_Shape.h"
#include "TGIS_ViewerWnd.h"
#include "WindowTestSupport.h"

namespace curvista::testing {
namespace {

// An in-memory layer that counts how often it is read and can be made to
// fail like a damaged file does.
class ProbeLayer : public TGIS_LayerVector {
 public:
  int reads = 0;
  bool failing = false;
  void MoveFirst(const GeoExtent& extent, std::string_view scope, ShapeType typeFilter,
                 bool skipDeleted) override {
    ++reads;
    if (failing) throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, "probe.shp");
    TGIS_LayerVector::MoveFirst(extent, scope, typeFilter, skipDeleted);
  }
};

std::unique_ptr<ProbeLayer> layerOf(const std::string& name,
                                    std::initializer_list<const char*> wkts) {
  auto layer = std::make_unique<ProbeLayer>();
  layer->SetName(name);
  for (const char* wkt : wkts) {
    auto shape = CreateShapeFromWKT(wkt);
    EXPECT_TRUE(shape) << wkt;
    if (shape) layer->AddShape(shape.get(), false);
  }
  return layer;
}

QImage draw(TGIS_LayerVector& layer, const TGIS_Params& params) {
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  // Map units are pixels here, y up: map (x, y) lands on pixel (x, 100 - y).
  MapTransform t(QSize(100, 100), GeoPoint{50, 50}, 1.0);
  QPainter painter(&image);
  MapPainter::DrawLayer(painter, t, layer, params);
  return image;
}

TEST(MapPainter, DrawsLinesAndAreasWithTheLayersParameters) {
  auto polygon =
      layerOf("p", {"POLYGON((10 10,90 10,90 90,10 90,10 10),(40 40,60 40,60 60,40 60,40 40))"});
  auto line = layerOf("l", {"LINESTRING(0 20,100 20)"});
  TGIS_Params filled;
  filled.Area.Color = 0xF0F0F0;
  filled.Area.OutlineColor = 10;
  TGIS_Params hollow;
  hollow.Area.Pattern = TGIS_BrushStyle::Transparent;
  hollow.Area.OutlineColor = 0xFA0000;
  hollow.Area.OutlineWidth = 25;
  TGIS_Params blueLine;
  blueLine.Line.Color = 0xFA0000;
  blueLine.Line.Width = 25;

  struct Probe {
    const char* name;
    TGIS_LayerVector* layer;
    const TGIS_Params* params;
    QPoint pixel;
    QColor colour;
  };
  const Probe probes[] = {
      {"fill inside", polygon.get(), &filled, {25, 50}, QColor(240, 240, 240)},
      {"hole stays empty", polygon.get(), &filled, {50, 50}, Qt::white},
      {"outline near black red", polygon.get(), &filled, {10, 50}, QColor(10, 0, 0)},
      {"transparent: no fill", polygon.get(), &hollow, {25, 50}, Qt::white},
      {"outline blue, red in the low byte", polygon.get(), &hollow, {90, 50}, QColor(0, 0, 250)},
      {"line colour", line.get(), &blueLine, {50, 80}, QColor(0, 0, 250)},
      {"nothing beside the line", line.get(), &blueLine, {50, 70}, Qt::white},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(draw(*p.layer, *p.params).pixelColor(p.pixel), p.colour);
  }
  // The result's 25-unit width is drawn thicker than a default 1-unit line.
  TGIS_Params thin = blueLine;
  thin.Line.Width = 1;
  auto rowsCovered = [&](const TGIS_Params& params) {
    const QImage image = draw(*line, params);
    int rows = 0;
    for (int y = 70; y <= 90; ++y) rows += IsResultBlue(image.pixelColor(50, y)) ? 1 : 0;
    return rows;
  };
  EXPECT_EQ(rowsCovered(thin), 1);
  EXPECT_GE(rowsCovered(blueLine), 2);
}

TEST(MapPainter, ThinsSubPixelVerticesAndClipsFarGeometryWithoutLosingTheLine) {
  // 100,000 vertices along a line one pixel long per 1,000 vertices, and a
  // segment running far beyond the picture on both sides.
  std::string wkt = "LINESTRING(";
  for (int i = 0; i <= 100000; ++i) {
    wkt += std::to_string(i * 0.001) + " 30" + (i < 100000 ? "," : "");
  }
  wkt += ")";
  auto dense = layerOf("d", {wkt.c_str(), "LINESTRING(-1e12 70,1e12 70)"});
  TGIS_Params params;
  params.Line.Color = 0xFA0000;
  const QImage image = draw(*dense, params);
  for (int x : {1, 50, 99}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(image.pixelColor(x, 70), QColor(0, 0, 250));
    EXPECT_EQ(image.pixelColor(x, 30), x <= 100 ? QColor(0, 0, 250) : QColor(Qt::white));
  }
}

class ViewerWnd : public ::testing::Test {
 protected:
  void SetUp() override {
    view.resize(200, 100);
    view.show();
    auto layer = layerOf("l", {"LINESTRING(0 0,100 50)", "LINESTRING(0 50,100 0)"});
    layer->Params().Line.Color = 0xFA0000;
    probe = static_cast<ProbeLayer*>(&view.Add(std::move(layer)));
    view.FullExtentZoom();
  }
  TGIS_ViewerWnd view;
  ProbeLayer* probe = nullptr;
};

TEST_F(ViewerWnd, ZoomInThenOutReturnsTheSameFactorAndCentre) {
  const double zoom = view.Zoom();
  const GeoPoint centre = view.Transform().Centre();
  ASSERT_GT(zoom, 0.0);
  // The full extent fits inside the view.
  const GeoExtent visible = view.Transform().VisibleExtent();
  EXPECT_LE(visible.XMin, 0.0);
  EXPECT_GE(visible.XMax, 100.0);
  EXPECT_LE(visible.YMin, 0.0);
  EXPECT_GE(visible.YMax, 50.0);

  view.SetZoom(view.Zoom() * 2);
  EXPECT_EQ(view.Zoom(), zoom * 2);
  view.SetZoom(view.Zoom() / 2);
  EXPECT_EQ(view.Zoom(), zoom);
  EXPECT_EQ(view.Transform().Centre(), centre);

  // The wheel zooms about the cursor: the map point under it stays put.
  const QPoint cursor(30, 20);
  const GeoPoint under = view.Transform().ToMap(QPointF(cursor));
  view.ZoomBy(1.25, cursor);
  const QPointF back = view.Transform().ToScreen(under);
  EXPECT_NEAR(back.x(), cursor.x(), 1e-9);
  EXPECT_NEAR(back.y(), cursor.y(), 1e-9);
}

TEST_F(ViewerWnd, ZoomModeClickZoomsInAboutThePointAndABandShowsItsArea) {
  view.SetMode(TGIS_ViewerMode::Zoom);
  const double zoom = view.Zoom();
  const QPoint click(60, 40);
  const GeoPoint under = view.Transform().ToMap(QPointF(click));
  QTest::mouseClick(&view, Qt::LeftButton, {}, click);
  EXPECT_EQ(view.Zoom(), zoom * 2);
  const QPointF back = view.Transform().ToScreen(under);
  EXPECT_NEAR(back.x(), click.x(), 1e-9);
  EXPECT_NEAR(back.y(), click.y(), 1e-9);

  // A band from map (10, 10) to (30, 20): afterwards that area fills the
  // view in at least one direction and lies wholly inside it.
  view.FullExtentZoom();
  const QPoint a = view.Transform().ToScreen({10, 20}).toPoint();
  const QPoint b = view.Transform().ToScreen({30, 10}).toPoint();
  QTest::mousePress(&view, Qt::LeftButton, {}, a);
  QTest::mouseMove(&view, b);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, b);
  const GeoExtent shown = view.Transform().VisibleExtent();
  const double slack = 1.0 / view.Zoom();  // the band snaps to whole pixels
  EXPECT_LE(shown.XMin, 10.0 + 2 * slack);
  EXPECT_GE(shown.XMax, 30.0 - 2 * slack);
  EXPECT_LE(shown.YMin, 10.0 + 2 * slack);
  EXPECT_GE(shown.YMax, 20.0 - 2 * slack);
  const bool fillsWidth = std::abs((shown.XMax - shown.XMin) - 20.0) < 0.2;
  const bool fillsHeight = std::abs((shown.YMax - shown.YMin) - 10.0) < 0.2;
  EXPECT_TRUE(fillsWidth || fillsHeight);
}

TEST_F(ViewerWnd, PanningWhileLockedMovesThePictureAndDrawsTheLayersOnlyAfterwards) {
  view.SetMode(TGIS_ViewerMode::Drag);
  view.Update();
  const int reads = probe->reads;
  const QImage before = view.grab().toImage();
  view.SetLayersLocked(true);
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 50));
  QTest::mouseMove(&view, QPoint(130, 60));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(130, 60));
  EXPECT_EQ(probe->reads, reads);
  EXPECT_TRUE(view.IsStale());
  // The cached picture shows shifted by the drag.
  const QImage shifted = view.grab().toImage();
  EXPECT_EQ(shifted.pixelColor(130, 60), before.pixelColor(100, 50));
  EXPECT_NE(CountPixels(before, IsResultBlue), 0);

  view.SetLayersLocked(false);
  EXPECT_EQ(probe->reads, reads + 1);
  EXPECT_FALSE(view.IsStale());
  EXPECT_EQ(view.grab().toImage().pixelColor(130, 60), before.pixelColor(100, 50));
}

TEST_F(ViewerWnd, ALayerThatFailsToReadLeavesAnErrorNotACrash) {
  probe->failing = true;
  view.Update();
  EXPECT_NE(view.LastRenderError().find("0034"), std::string::npos);
  probe->failing = false;
  view.Update();
  EXPECT_TRUE(view.LastRenderError().empty());
}

TEST_F(ViewerWnd, SelectModeClickSelectsTheShapeOnTopAndDrawsItAsSelected) {
  // Over the two crossing lines: a square with a hole, then a second layer
  // whose small square lies inside the first square's ring.
  view.Add(
      layerOf("areas", {"POLYGON((10 5,90 5,90 45,10 45,10 5),(40 15,60 15,60 35,40 35,40 15))"}));
  view.Add(layerOf("top", {"POLYGON((15 10,25 10,25 20,15 20,15 10))"}));
  view.FullExtentZoom();
  const TGIS_LayerVector* lines = view.Get("l");
  const TGIS_LayerVector* areas = view.Get("areas");
  const TGIS_LayerVector* top = view.Get("top");
  ASSERT_EQ(view.Mode(), TGIS_ViewerMode::Select);
  const double pixel = 1.0 / view.Zoom();  // map units per pixel
  struct Case {
    const char* name;
    GeoPoint at;
    const TGIS_LayerVector* layer;
    int32_t uid;
  };
  const Case cases[] = {
      {"inside the ring", {30, 40}, areas, 1},
      {"the upper layer wins where both are", {20, 15}, top, 1},
      {"on a line inside the hole", {50, 25}, lines, 2},
      {"in the hole, beside the lines", {45, 32}, nullptr, 0},
      {"within the tolerance of a line", {5, 2.5 + 2 * pixel}, lines, 1},
      {"beyond every shape", {95, 25}, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPoint click = view.Transform().ToScreen(c.at).toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, {}, click);
    EXPECT_EQ(view.SelectedLayer(), c.layer);
    EXPECT_EQ(view.SelectedUid(), c.uid);
    if (c.layer == areas || c.layer == top) {
      EXPECT_EQ(view.CachedPicture().pixelColor(click), QColor(255, 0, 0));
    }
  }

  // While a job holds a shape the layers are not searched, and a drag in
  // select mode selects nothing.
  const QPoint inside = view.Transform().ToScreen({30, 40}).toPoint();
  QTest::mouseClick(&view, Qt::LeftButton, {}, inside);
  ASSERT_EQ(view.SelectedLayer(), areas);
  view.SetLayersLocked(true);
  EXPECT_FALSE(view.SelectAt(view.Transform().ToScreen({95, 25}).toPoint()));
  EXPECT_EQ(view.SelectedLayer(), areas);
  view.SetLayersLocked(false);
  QTest::mousePress(&view, Qt::LeftButton, {}, inside);
  QTest::mouseMove(&view, inside + QPoint(30, 0));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, inside + QPoint(30, 0));
  EXPECT_EQ(view.SelectedLayer(), areas);

  // Removing the layer drops its selection: nothing may point at it.
  view.Delete("areas");
  EXPECT_EQ(view.SelectedLayer(), nullptr);
  EXPECT_EQ(view.SelectedUid(), 0);
  view.Update();
  EXPECT_EQ(CountPixels(view.CachedPicture(), [](QColor c) { return c == QColor(255, 0, 0); }), 0);
}

}  // namespace
}  // namespace curvista::testing
