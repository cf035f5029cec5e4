// The repair of smoothed polygons on small shapes that smoothing breaks,
// with GEOS as the judge: the rings are smoothed and read back from their
// geometry text as the output file holds them, repaired, and checked.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "FakeSmoothingHost.h"
#include "GeosOracle.h"
#include "GisWKT.h"
#include "ParallelSmoothing.h"
#include "RingContactFinder.h"
#include "RingLoopCut.h"
#include "RingOrganization.h"
#include "ShapeRings.h"
#include "SmoothKernel.h"
#include "SmoothedPolygonRepair.h"
#include "SmoothedText.h"
#include "StoredCoordinate.h"
#include "poligony.h"

namespace curvista {
namespace {

using Rings = std::vector<std::vector<GeoPoint>>;

std::unique_ptr<TGIS_Shape> shapeOf(const std::string& wkt) {
  auto shape = CreateShapeFromWKT(wkt);
  if (shape == nullptr) {
    throw std::invalid_argument("fixture text not readable: " + wkt);
  }
  return shape;
}

// The smoothed rings as the writer and the reader leave them: the polygon
// text read back into a shape. The raw kernel's spikes at sharp corners
// break rings in every way the repair must mend, whatever breaks them.
Rings smoothedAsStored(const TGIS_Shape& input, int degree) {
  SmoothKernel kernel;
  kernel.PreventNeedles(false);
  std::string text;
  if (BuildPolygonText(kernel, input, degree, text) != srOk) {
    throw std::runtime_error("smoothing failed");
  }
  return curvista::testing::ShapeRings(*shapeOf(text));
}

// Repairs rings in place, as the smoother does with the rings it built.
PolygonRepairResult repairRings(SmoothedPolygonRepair& repair, const TGIS_Shape& input,
                                Rings& rings) {
  const std::vector<std::span<const GeoPoint>> views(rings.begin(), rings.end());
  Rings repaired;
  const PolygonRepairResult result = repair.Repair(input, views, repaired);
  if (result.RingsRepaired > 0) {
    rings.swap(repaired);
  } else {
    EXPECT_TRUE(repaired.empty());
  }
  return result;
}

double polygonArea(const Rings& rings) {
  double area = 0.0;
  for (const auto& ring : rings) {
    area += RingDoubleArea(ring) / 2;
  }
  return std::fabs(area);
}

// A notch whose far side turns back sharply: the overshoot loops.
const char* const zigzag = "POLYGON((0 0,0 100,40 100,45 80,44 95,60 100,100 100,100 0,0 0))";

struct Case {
  const char* name;
  const char* wkt;
  bool ringCountKept;  // only loops were cut
};

const Case brokenBySmoothing[] = {
    {"sharp corner loops", zigzag, true},
    {"loop on a hole",
     "POLYGON((0 0,0 1000,1000 1000,1000 0,0 0),"
     "(300 300,480 300,481 480,478 470,480 440,460 500,300 500,300 300))",
     true},
    // The smoothed shell cuts the corner and the hole's corner pokes out.
    {"hole near a corner of its shell",
     "POLYGON((0 0,0 100,100 100,100 0,0 0),"
     "(12 12,49 12,49 50,12 50,12 12))",
     false},
    {"two holes close together, one grows into the other",
     "POLYGON((0 0,0 1000,1000 1000,1000 0,0 0),"
     "(300 300,500 300,500 400,400 400,400 500,300 500,300 300),"
     "(402 402,500 402,500 500,402 500,402 402))",
     false},
    // A county outline (Ireland's, in the R spData sample) whose narrow
    // inlet smoothing pinches shut: the part beyond the neck is kept.
    {"a part pinched off across a neck",
     "POLYGON((83.48 5845.19,90.97 5847.91,100.26 5842.33,113.47 5849.41,124.23 5845.43,"
     "135.27 5837.95,145.15 5840.73,156.28 5835.29,160.02 5827.09,157.15 5823.89,"
     "162.41 5822.5,167.94 5813.84,178.1 5805.02,178.74 5796.54,169.09 5790.81,"
     "152.72 5790.67,156.04 5797.89,144.34 5799.34,149.12 5788.13,138.61 5780.46,"
     "132.61 5783.95,128.48 5775.65,119.66 5781.18,117.62 5772.09,107.28 5774.57,"
     "103.54 5770.01,84.3 5775.44,82.6 5768.63,64.91 5768.4,66.61 5774.33,50.34 5773.37,"
     "43.2 5768.0,35.85 5772.54,56.84 5781.14,33.93 5777.1,40.35 5782.54,65.0 5786.7,"
     "63.45 5792.08,45.78 5790.12,21.87 5780.97,13.44 5784.75,24.42 5793.78,35.45 5798.45,"
     "39.08 5792.55,54.44 5798.53,73.16 5801.26,79.73 5813.65,90.08 5814.93,80.53 5833.31,"
     "83.48 5845.19))",
     false},
    {"a hole swallowed by its neighbour",
     "POLYGON((0 0,0 1000,1000 1000,1000 0,0 0),"
     "(300 300,500 300,500 400,400 400,400 500,300 500,300 300),"
     "(410 401,420 401,420 420,410 420,410 401))",
     false},
    // The loop's contact must not hide where the small hole went.
    {"a hole swallowed by its neighbour while the outer ring loops",
     "POLYGON((0 0,0 1000,400 1000,450 800,440 950,600 1000,1000 1000,1000 0,0 0),"
     "(300 300,500 300,500 400,400 400,400 500,300 500,300 300),"
     "(410 401,420 401,420 420,410 420,410 401))",
     false},
    // The tip shrinks far below the hole, out of the outer ring's new box;
    // with one outer ring readers take the hole for its hole all the same.
    {"a hole left outside its shrunk outer ring",
     "POLYGON((0 0,50 200,100 0,0 0),(49.5 188,50.5 188,50 190,49.5 188))", false},
};

TEST(SmoothedPolygonRepair, MakesBrokenPolygonsValidAtEveryDegree) {
  GeosOracle geos;
  SmoothedPolygonRepair repair;
  for (const Case& c : brokenBySmoothing) {
    for (int degree = 1; degree <= 3; ++degree) {
      SCOPED_TRACE(std::string(c.name) + ", degree " + std::to_string(degree));
      const auto input = shapeOf(c.wkt);
      Rings s = smoothedAsStored(*input, degree);
      const Rings raw = s;
      ASSERT_TRUE(geos.PolygonIsValid(curvista::testing::ShapeRings(*input)));
      ASSERT_FALSE(geos.PolygonIsValid(raw)) << "the fixture no longer breaks";
      const PolygonRepairResult result = repairRings(repair, *input, s);
      EXPECT_GT(result.RingsRepaired, 0);
      EXPECT_FALSE(result.InputInvalid);
      EXPECT_FALSE(result.Unrepaired);
      const Rings repaired = s;
      EXPECT_TRUE(geos.PolygonIsValid(repaired));
      if (c.ringCountKept) {
        ASSERT_EQ(repaired.size(), raw.size());
      }
      // Rings keep their direction (where holes merged, what they enclose
      // comes out as an outer ring), are closed, and hold only coordinates
      // that the file gives back unchanged.
      EXPECT_LT(RingDoubleArea(repaired[0]), 0);
      for (std::size_t r = 0; r < repaired.size(); ++r) {
        const auto& ring = repaired[r];
        ASSERT_GE(ring.size(), 4u);
        EXPECT_EQ(ring.front(), ring.back());
        if (c.ringCountKept) {
          EXPECT_EQ(RingDoubleArea(ring) < 0, RingDoubleArea(raw[r]) < 0) << "ring " << r;
        }
        for (const GeoPoint& p : ring) {
          ASSERT_EQ(StoredCoordinate(p.X), p.X);
          ASSERT_EQ(StoredCoordinate(p.Y), p.Y);
        }
      }
      const double rawArea = polygonArea(raw);
      EXPECT_LT(std::fabs(polygonArea(repaired) - rawArea) / rawArea, 0.005);
      // Repairing again finds nothing left to do.
      EXPECT_EQ(repairRings(repair, *input, s).RingsRepaired, 0);
      EXPECT_EQ(s, repaired);
    }
  }
}

// What the report per feature says of each polygon: loops cut alone keep
// the ring count and rebuild nothing; a hole that escaped its shell is told
// apart from other rebuilds; the ways add up to no more than the rings
// changed, and each way named did happen.
TEST(SmoothedPolygonRepair, TellsHowEachPolygonWasMended) {
  SmoothedPolygonRepair repair;
  for (const Case& c : brokenBySmoothing) {
    for (int degree = 1; degree <= 3; ++degree) {
      SCOPED_TRACE(std::string(c.name) + ", degree " + std::to_string(degree));
      const auto input = shapeOf(c.wkt);
      Rings s = smoothedAsStored(*input, degree);
      const std::size_t rawRings = s.size();
      const PolygonRepairResult result = repairRings(repair, *input, s);
      ASSERT_GT(result.RingsRepaired, 0);
      EXPECT_GT(result.RingLoopsCut + result.RingsRebuilt, 0);
      EXPECT_LE(result.RingLoopsCut, result.RingsRepaired);
      EXPECT_LE(result.RingsRebuilt, result.RingsRepaired);
      if (c.ringCountKept) {
        EXPECT_EQ(result.RingsRebuilt, 0);
        EXPECT_EQ(result.RingLoopsCut, result.RingsRepaired);
      } else if (s.size() != rawRings) {
        EXPECT_GT(result.RingsRebuilt, 0) << "rings went without a rebuild";
      }
      EXPECT_EQ(result.HoleOutside,
                std::string(c.name) == "a hole left outside its shrunk outer ring");
    }
  }
}

TEST(SmoothedPolygonRepair, AHoleLeftOutsideBesideAnotherOuterRingIsDroppedNotFilled) {
  // Beside a second outer ring, readers make the escaped hole a part of its
  // own: valid geometry, but filled where the input had a hole.
  const auto input = shapeOf(
      "POLYGON((0 0,50 200,100 0,0 0),(49.5 188,50.5 188,50 190,49.5 188),"
      "(200 0,200 100,300 100,300 0,200 0))");
  SmoothedPolygonRepair repair;
  GeosOracle geos;
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE(degree);
    Rings s = smoothedAsStored(*input, degree);
    ASSERT_EQ(s.size(), 3u);
    ASSERT_GT(RingDoubleArea(s[1]), 0);
    ASSERT_FALSE(RingLiesInside(s[1], s[0])) << "the fixture no longer lets the hole out";
    const PolygonRepairResult result = repairRings(repair, *input, s);
    EXPECT_GT(result.RingsRepaired, 0);
    EXPECT_FALSE(result.Unrepaired);
    EXPECT_TRUE(geos.PolygonIsValid(s));
    ASSERT_EQ(s.size(), 2u);
    EXPECT_LT(RingDoubleArea(s[0]), 0);
    EXPECT_LT(RingDoubleArea(s[1]), 0);
  }
}

TEST(SmoothedPolygonRepair, CounterClockwiseOuterRingsStayPartsBesideARebuiltOne) {
  // Three parts, all written counter-clockwise, as some writers do: with no
  // clockwise ring each is a part of its own. The first two cross when
  // smoothed and are rebuilt clockwise; the third must not then be read as
  // their hole (found by fuzz_validity).
  const auto input = shapeOf(
      "POLYGON((8 8,74 256,74 344,8 8),(81 280,80 281,74 270,81 280),"
      "(86 300,83 299,85 299,86 300))");
  SmoothedPolygonRepair repair;
  GeosOracle geos;
  ASSERT_TRUE(geos.PolygonIsValid(curvista::testing::ShapeRings(*input)));
  for (int degree = 2; degree <= 3; ++degree) {
    SCOPED_TRACE(degree);
    Rings s = smoothedAsStored(*input, degree);
    const Rings raw = s;
    ASSERT_FALSE(geos.PolygonIsValid(raw)) << "the fixture no longer breaks";
    const PolygonRepairResult result = repairRings(repair, *input, s);
    EXPECT_GT(result.RingsRepaired, 0);
    EXPECT_FALSE(result.Unrepaired);
    EXPECT_TRUE(geos.PolygonIsValid(s));
    for (const auto& ring : s) {
      EXPECT_LT(RingDoubleArea(ring), 0);
    }
    const double rawArea = polygonArea(raw);
    EXPECT_LT(std::fabs(polygonArea(s) - rawArea) / rawArea, 0.005);
  }
}

TEST(SmoothedPolygonRepair, OnlyTheBrokenRingChanges) {
  // The zigzag shell loops; its hole lies far from the loop.
  const std::string wkt =
      "POLYGON((0 0,0 100,40 100,45 80,44 95,60 100,100 100,100 0,0 0),"
      "(60 20,80 20,80 40,60 40,60 20))";
  SmoothedPolygonRepair repair;
  GeosOracle geos;
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE(degree);
    const auto input = shapeOf(wkt);
    Rings s = smoothedAsStored(*input, degree);
    const Rings raw = s;
    const PolygonRepairResult result = repairRings(repair, *input, s);
    EXPECT_EQ(result.RingsRepaired, 1);
    const Rings repaired = s;
    ASSERT_EQ(repaired.size(), 2u);
    EXPECT_NE(repaired[0], raw[0]);
    EXPECT_EQ(repaired[1], raw[1]);
    EXPECT_TRUE(geos.PolygonIsValid(repaired));
  }
}

TEST(SmoothedPolygonRepair, LeavesValidAndAlreadyInvalidPolygonsAlone) {
  struct Alone {
    const char* name;
    const char* wkt;
    bool inputInvalid;
  };
  const Alone cases[] = {
      {"square with a hole", "POLYGON((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))", false},
      {"a hole touching its shell in a point",
       "POLYGON((0 0,0 100,100 100,100 0,0 0),(50 0,60 20,40 20,50 0))", false},
      {"bow tie", "POLYGON((0 0,10 10,10 0,0 10,0 0))", true},
      {"a hole across its shell", "POLYGON((0 0,0 10,10 10,10 0,0 0),(8 2,12 2,12 4,8 4,8 2))",
       true},
      // Nothing touches in the input, but its one outer ring makes the far
      // ring a hole outside it; the near hole crosses the smoothed shell.
      {"a hole apart from its only outer ring",
       "POLYGON((0 0,0 100,100 100,100 0,0 0),(12 12,49 12,49 50,12 50,12 12),"
       "(200 0,210 0,210 10,200 10,200 0))",
       true},
  };
  SmoothedPolygonRepair repair;
  GeosOracle geos;
  for (const Alone& c : cases) {
    for (int degree = 1; degree <= 3; ++degree) {
      SCOPED_TRACE(std::string(c.name) + ", degree " + std::to_string(degree));
      const auto input = shapeOf(c.wkt);
      Rings s = smoothedAsStored(*input, degree);
      const Rings raw = s;
      const PolygonRepairResult result = repairRings(repair, *input, s);
      EXPECT_EQ(result.RingsRepaired, 0);
      EXPECT_EQ(result.InputInvalid, c.inputInvalid);
      EXPECT_EQ(geos.PolygonIsValid(curvista::testing::ShapeRings(*input)), !c.inputInvalid);
      EXPECT_EQ(s, raw);
    }
  }
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

// The bytes of every output shape, header and points.
std::vector<std::vector<uint8_t>> outputBytes(const TGIS_LayerVector& layer) {
  std::vector<std::vector<uint8_t>> bytes;
  for (const TGIS_Shape* shape : FakeSmoothingHost::liveShapes(layer)) {
    std::vector<uint8_t> b(shape->HeaderData(), shape->HeaderData() + shape->HeaderBytes());
    b.insert(b.end(), shape->PointsData(),
             shape->PointsData() + 16 * static_cast<std::size_t>(shape->GetNumPoints()));
    bytes.push_back(std::move(b));
  }
  return bytes;
}

TEST(SmoothedPolygonRepair, EveryPathAndThreadCountRepairsToTheSameBytes) {
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE(degree);
    auto fill = [&](FakeSmoothingHost& host) {
      for (int copy = 0; copy < 20; ++copy) {
        for (const Case& c : brokenBySmoothing) {
          host.addInput(c.wkt);
        }
        host.addInput("POLYGON((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))");
      }
    };
    FakeSmoothingHost text(degree);
    fill(text);
    text.Polygons();
    FakeSmoothingHost raw(degree);
    raw.settings.RepairPolygons = false;
    fill(raw);
    raw.Polygons();
    EXPECT_EQ(raw.ringsRepaired, 0);
    EXPECT_GE(text.ringsRepaired, 20 * 5);
    EXPECT_NE(outputBytes(text.output), outputBytes(raw.output));
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(threads);
      FakeSmoothingHost pooled(degree);
      fill(pooled);
      pooled.PolygonsPooled(threads);
      EXPECT_EQ(outputBytes(pooled.output), outputBytes(text.output));
      EXPECT_EQ(pooled.ringsRepaired, text.ringsRepaired);
    }
  }
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

// Found by fuzz_validity: spiky rings whose loops at degree 3 are no corner
// loops and go to GEOS. The first, far from the origin, once came out as a
// shell with holes and islands touching it, which readers organise
// differently; each must be valid geometry as a shapefile reader sees it.
TEST(SmoothedPolygonRepair, ASpikyRingGEOSRebuildsIsValidAsAReaderOrganisesIt) {
  const char* const spikyFar =
      "POLYGON((50030100000 50000000000,50005959339.402649 49998697589.203041,"
      "50006452671.616409 49997038070.053024,50025310832.759109 49983709765.347282,"
      "50005858502.839088 49994406437.227989,50002958290.238815 49995845662.644547,"
      "50002160158.067612 49995269913.624153,50001290884.523422 49994038153.210022,"
      "49999241569.674622 49992940624.429771,49991735731.384399 49973038140.56395,"
      "49990066548.648621 49973607452.86544,49996367597.953552 49995607317.974976,"
      "49993796894.764984 49992937317.404602,49989595220.294838 49992040693.542336,"
      "49993422617.679955 49996609123.73922,49995106585.834564 49998563163.960106,"
      "49975909579.473732 49997699643.752037,49973056047.544098 50007241092.877037,"
      "49994418916.917053 50002462013.732956,49975689444.954773 50017748434.111015,"
      "49993673394.240387 50005058068.758171,49994274236.466545 50007072880.032837,"
      "49986474698.157776 50026890076.423782,49998485716.334366 50005909056.183517,"
      "49999514035.818451 50007083349.406479,50001087789.108078 50004982641.353371,"
      "50007197351.641319 50027266061.859962,50003083218.41021 50005493975.267044,"
      "50007147088.199547 50007136464.829865,50009978216.837112 50009387501.731102,"
      "50014677592.357941 50009157416.806839,50019609490.260902 50007789601.511475,"
      "50005503012.784721 50001037713.973671,50030100000 50000000000))";
  // Its rebuild leaves an island in a hole, touching it in the hole's first
  // vertex, where a point-in-ring test alone cannot tell which holds which.
  const char* const islandTouchingAHole =
      "POLYGON((233754 -32478,-61991 1027,-223868 201207,-51973 74698,-29622 64526,"
      "-75303 291428,-6850 90742,7019 50515,20024 126424,18636 57033,233754 -32478))";
  GeosOracle geos;
  SmoothedPolygonRepair repair;
  const std::pair<const char*, const char*> cases[] = {
      {"spiky, far from the origin", spikyFar},
      {"an island touching a hole", islandTouchingAHole},
  };
  for (const auto& [name, wkt] : cases) {
    SCOPED_TRACE(name);
    const auto input = shapeOf(wkt);
    ASSERT_TRUE(geos.PolygonIsValid(curvista::testing::ShapeRings(*input)));
    Rings rings = smoothedAsStored(*input, 3);
    const Rings raw = rings;
    ASSERT_FALSE(geos.PolygonIsValid(rings));
    const PolygonRepairResult result = repairRings(repair, *input, rings);
    EXPECT_GT(result.RingsRepaired, 0);
    EXPECT_FALSE(result.Unrepaired);
    EXPECT_TRUE(geos.PolygonIsValid(rings));
    const double rawArea = polygonArea(raw);
    EXPECT_LT(std::fabs(polygonArea(rings) - rawArea) / rawArea, 0.005);
    for (const auto& ring : rings) {
      for (const GeoPoint& p : ring) {
        ASSERT_EQ(StoredCoordinate(p.X), p.X);
        ASSERT_EQ(StoredCoordinate(p.Y), p.Y);
      }
    }
  }
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

// Near the largest doubles a crossing point overflows: the loop is left for
// the rest of the repair to judge, and nothing throws (fuzz_readback found
// a NaN crossing point whose text the reader refused).
TEST(SmoothedPolygonRepair, ARingNearTheLargestDoublesIsLeftRatherThanFailing) {
  EXPECT_TRUE(std::isnan(StoredCoordinate(std::nan(""))));
  EXPECT_EQ(StoredCoordinate(HUGE_VAL), HUGE_VAL);
  EXPECT_EQ(StoredCoordinate(1.5), 1.5);
  const double big = 1.7e308;
  std::vector<GeoPoint> bowTie = {{-big, -big}, {big, big}, {big, -big}, {-big, big}, {-big, -big}};
  const std::vector<GeoPoint> before = bowTie;
  RingContactFinder finder;
  bool cut = true;
  EXPECT_NO_THROW(cut = CutRingLoops(bowTie, finder, 0.05));
  if (!cut) {
    EXPECT_EQ(bowTie, before);
  }
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

// A comb of sharp notches: the notches loop when smoothed, so one round
// of cuts takes many loops at once.
std::string notchedComb(int notches) {
  std::string text = "POLYGON((0 0,0 100";
  for (int k = 0; k < notches; ++k) {
    const int x = 25 * k;
    text += "," + std::to_string(x + 5) + " 100," + std::to_string(x + 10) + " 80," +
            std::to_string(x + 9) + " 95";
  }
  const std::string end = std::to_string(25 * notches);
  return text + "," + end + " 100," + end + " 0,0 0))";
}

TEST(SmoothedPolygonRepair, ManyLoopsOfOneRingAreCutTogether) {
  const auto input = shapeOf(notchedComb(200));
  GeosOracle geos;
  ASSERT_TRUE(geos.PolygonIsValid(curvista::testing::ShapeRings(*input)));
  SmoothedPolygonRepair repair;
  RingContactFinder finder;
  for (int degree = 1; degree <= 3; ++degree) {
    SCOPED_TRACE(degree);
    Rings s = smoothedAsStored(*input, degree);
    const Rings raw = s;
    std::vector<RingContact> contacts;
    const std::vector<std::span<const GeoPoint>> views(raw.begin(), raw.end());
    finder.Find(views, &contacts);
    ASSERT_GE(contacts.size(), 150u) << "the fixture no longer loops at its notches";
    const PolygonRepairResult result = repairRings(repair, *input, s);
    EXPECT_EQ(result.RingsRepaired, 1);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(geos.PolygonIsValid(s));
    EXPECT_LT(RingDoubleArea(s[0]), 0);
    const double rawArea = polygonArea(raw);
    EXPECT_LT(std::fabs(polygonArea(s) - rawArea) / rawArea, 0.005);

    // The contacts the search of the whole shape found spare the cut its
    // first search and give the same ring; a ring whose repeated vertex
    // shifts the segments' numbers does not take them.
    std::vector<GeoPoint> withKnown = raw[0];
    std::vector<GeoPoint> searched = raw[0];
    ASSERT_TRUE(CutRingLoops(withKnown, finder, 0.05, contacts));
    ASSERT_TRUE(CutRingLoops(searched, finder, 0.05));
    EXPECT_EQ(withKnown, searched);
    EXPECT_EQ(withKnown, s[0]);
    std::vector<GeoPoint> repeated = raw[0];
    repeated.insert(repeated.begin() + 1, repeated[1]);
    const std::span<const GeoPoint> repeatedView(repeated);
    std::vector<RingContact> repeatedContacts;
    finder.Find({&repeatedView, 1}, &repeatedContacts);
    ASSERT_TRUE(CutRingLoops(repeated, finder, 0.05, repeatedContacts));
    EXPECT_EQ(repeated, searched);
  }
}

}  // namespace
}  // namespace curvista
