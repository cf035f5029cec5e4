/*
 * Exercises a viewer that owns its layers: adding, finding, renaming and deleting them by name,
 * the union of their extents, and the reports of a long write. Layers go in as unique pointers and
 * are then reached through references or the viewer's item list. The busy test runs prepare, shake
 * and release in that order on a subclass that logs each step as text, so one comparison at the
 * end checks both the order and the values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EGIS_Exception.h"
#include "TGIS_LayerVector.h"
#include "TGIS_Viewer.h"

namespace curvista {
namespace {

std::unique_ptr<TGIS_LayerVector> namedLayer(const std::string& name,
                                             GeoExtent extent = GisNoWorld()) {
  auto layer = std::make_unique<TGIS_LayerVector>();
  layer->SetName(name);
  layer->SetExtent(extent);
  return layer;
}

// Records what the busy protocol tells the owner of the view.
class RecordingViewer : public TGIS_Viewer {
 public:
  std::vector<std::string> events;

 protected:
  void BusyChanged(BusyStep step) override {
    switch (step) {
      case BusyStep::Began:
        events.push_back("begin " + BusyText());
        break;
      case BusyStep::Progressed:
        events.push_back("shake " + std::to_string(BusyPosition()) + "/" +
                         std::to_string(BusyTotal()));
        break;
      case BusyStep::Ended:
        // Text and total are read when the end is reported. The expected "end 0" therefore
        // requires both to be reset before this call, not after it.
        events.push_back("end " + BusyText() + std::to_string(BusyTotal()));
        break;
    }
  }
};

TEST(TGIS_Viewer, AddOpensAndLinksTheLayerAndRefusesANameTakenIgnoringCase) {
  TGIS_Viewer viewer;
  TGIS_LayerVector& drogi = viewer.Add(namedLayer("Drogi.shp"));
  EXPECT_TRUE(drogi.IsOpened());
  EXPECT_EQ(drogi.Viewer(), &viewer);

  try {
    viewer.Add(namedLayer("DROGI.SHP"));
    FAIL() << "a second layer named like the first was accepted";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_LAYEREXIST);
    EXPECT_STREQ(e.what(), "0080 Layer \"DROGI.SHP\" already exist");
  }
  // Stops the test here if the count is wrong, since the next line indexes the first item.
  ASSERT_EQ(viewer.Items().size(), 1u);
  EXPECT_EQ(viewer.Items()[0].get(), &drogi);

  // A shown layer cannot be renamed to its neighbour's name either: the view
  // answers the layer's own name check.
  TGIS_LayerVector& rzeki = viewer.Add(namedLayer("rzeki.shp"));
  EXPECT_THROW(rzeki.SetName("drogi.SHP"), EGIS_Exception);
  // Differs from the layer's present name in case only, so the duplicate check must not count the
  // layer itself.
  EXPECT_NO_THROW(rzeki.SetName("RZEKI.shp"));
  EXPECT_EQ(viewer.Get("rzeki.SHP"), &rzeki);
  EXPECT_EQ(viewer.Get("brak.shp"), nullptr);
}

TEST(TGIS_Viewer, DeleteTakesTheExactNameOnly) {
  TGIS_Viewer viewer;
  viewer.Add(namedLayer("a.shp"));
  viewer.Add(namedLayer("b.shp"));
  try {
    // Unlike Add and Get, which ignore case, Delete must not match "a.shp" here.
    viewer.Delete("A.shp");
    FAIL() << "a name differing in case was deleted";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_LAYERNOEXIST);
    EXPECT_STREQ(e.what(), "0081 Layer \"A.shp\" does not exist");
  }
  viewer.Delete("a.shp");
  ASSERT_EQ(viewer.Items().size(), 1u);
  EXPECT_EQ(viewer.Items()[0]->Name(), "b.shp");
  // The freed name can be used again.
  EXPECT_NO_THROW(viewer.Add(namedLayer("A.SHP")));
}

TEST(TGIS_Viewer, FullExtentIsTheUnionOfTheLayersAndIgnoresEmptyOnes) {
  TGIS_Viewer viewer;
  EXPECT_TRUE(viewer.FullExtent().IsEmpty());
  // Takes the default GisNoWorld() extent, so it must leave the union untouched.
  viewer.Add(namedLayer("pusta.shp"));
  viewer.Add(namedLayer("a.shp", GeoExtent{0, 0, 10, 5}));
  viewer.Add(namedLayer("b.shp", GeoExtent{-3, 2, 4, 8}));
  // Smaller of each minimum, larger of each maximum: -3 from b, 0 from a, 10 from a, 8 from b.
  EXPECT_EQ(viewer.FullExtent(), (GeoExtent{-3, 0, 10, 8}));
  EXPECT_EQ(viewer.CodePage(), 1250);
  EXPECT_EQ(viewer.OutCodePage(), 1250);
}

TEST(TGIS_Viewer, BusyProtocolReachesTheOwnerAndStopsOnlyWhenInterruptible) {
  RecordingViewer viewer;
  viewer.InterruptBusy();  // before the write: it starts without the request
  viewer.SetInterruptByEsc(true);
  viewer.BusyPrepare("Saving \"x.shp\"");
  EXPECT_TRUE(viewer.IsBusy());
  EXPECT_FALSE(viewer.BusyShake(2, 10));
  viewer.SetInterruptByEsc(false);
  viewer.InterruptBusy();
  EXPECT_FALSE(viewer.BusyShake(102, 200)) << "stopped without InterruptByEsc";
  // No new InterruptBusy follows: the request made while the option was off must still be pending,
  // so the next shake returns true.
  viewer.SetInterruptByEsc(true);
  EXPECT_TRUE(viewer.BusyShake(202, 300));
  viewer.BusyRelease();
  EXPECT_FALSE(viewer.IsBusy());
  // The shake that asks for the stop is logged like the others, so "shake 202/300" comes before
  // the end.
  EXPECT_EQ(viewer.events, (std::vector<std::string>{"begin Saving \"x.shp\"", "shake 2/10",
                                                     "shake 102/200", "shake 202/300", "end 0"}));
}

}  // namespace
}  // namespace curvista
