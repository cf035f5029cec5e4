#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "CoverageTopology.h"
#include "CoverageVertexGrid.h"
#include "CoverageVertexIds.h"

namespace curvista {
namespace {

// The ids by the plain rule: the first occurrence of an equal point, by a
// search over all earlier points.
std::vector<uint32_t> idsByFirstOccurrence(const std::vector<GeoPoint>& points) {
  std::vector<uint32_t> ids(points.size());
  std::vector<GeoPoint> seen;
  std::map<std::pair<double, double>, uint32_t> index;  // keyed with +0 for -0
  for (std::size_t i = 0; i < points.size(); ++i) {
    const GeoPoint p = points[i];
    if (std::isnan(p.X) || std::isnan(p.Y)) {
      ids[i] = static_cast<uint32_t>(seen.size());
      seen.push_back(p);
      continue;
    }
    const auto [at, added] =
        index.try_emplace({p.X + 0.0, p.Y + 0.0}, static_cast<uint32_t>(seen.size()));
    if (added) {
      seen.push_back(p);
    }
    ids[i] = at->second;
  }
  return ids;
}

TEST(CoverageVertexIds, FirstOccurrenceNumbersForAnyThreadCount) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Small: -0 and +0 are one vertex keeping the first one's sign; a NaN is
  // never the same as anything.
  const std::vector<GeoPoint> small = {{-0.0, 1}, {2, 3}, {0.0, 1},  {nan, 1},
                                       {nan, 1},  {2, 3}, {4, -0.0}, {4, 0.0}};
  // Large enough for many buckets: a few thousand distinct points, each met
  // several times in shuffled order.
  const std::vector<GeoPoint> large = [] {
    std::vector<GeoPoint> points;
    std::mt19937_64 random(3);
    std::uniform_int_distribution<int> pick(0, 4999);
    for (int i = 0; i < 200000; ++i) {
      const int k = pick(random);
      points.push_back({500000.25 + k % 71, 6100000.5 + k / 71});
    }
    return points;
  }();
  // Mostly distinct, as outside a coverage: the single table has to grow.
  const std::vector<GeoPoint> distinct = [] {
    std::vector<GeoPoint> points;
    for (int i = 0; i < 30000; ++i) points.push_back({i * 0.5, -i * 0.25});
    for (int i = 0; i < 30000; i += 7) points.push_back({i * 0.5, -i * 0.25});
    return points;
  }();
  for (const auto* points : {&small, &large, &distinct}) {
    const std::vector<uint32_t> expected = idsByFirstOccurrence(*points);
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << points->size() << " points, " << threads << " threads");
      std::vector<GeoPoint> vertices;
      std::vector<uint32_t> ids;
      FindDistinctVertices(*points, threads, vertices, ids);
      ASSERT_EQ(ids, expected);
      for (std::size_t i = 0; i < points->size(); ++i) {
        const GeoPoint p = (*points)[i];
        const GeoPoint v = vertices[ids[i]];
        if (!std::isnan(p.X)) {
          ASSERT_EQ(v, p);
        }
      }
    }
  }
  std::vector<GeoPoint> vertices;
  std::vector<uint32_t> ids;
  FindDistinctVertices(small, 2, vertices, ids);
  ASSERT_EQ(vertices.size(), 5u);
  EXPECT_TRUE(std::signbit(vertices[0].X)) << "the first occurrence's coordinates";
  EXPECT_TRUE(std::signbit(vertices[4].Y));
}

// Points along a few wiggly lines, a few of them put exactly onto a segment
// between two others or a rounding step beside another; with a far cluster
// the grid stores only its occupied cells.
std::vector<GeoPoint> gridPoints(bool farCluster) {
  std::vector<GeoPoint> points;
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> step(-0.6, 0.6);
  for (int line = 0; line < 12; ++line) {
    GeoPoint p{1000.0 + line * 7.0, 2000.0};
    for (int k = 0; k < 80; ++k) {
      p = {p.X + step(random), p.Y + 1.0 + step(random)};
      points.push_back(p);
    }
  }
  const std::size_t base = points.size();
  for (std::size_t k = 0; k + 1 < base; k += 23) {
    const GeoPoint a = points[k];
    const GeoPoint b = points[k + 1];
    points.push_back({a.X + (b.X - a.X) / 4, a.Y + (b.Y - a.Y) / 4});
    points.push_back({std::nextafter(a.X, 0.0), a.Y});
  }
  if (farCluster) {
    for (int k = 0; k < 50; ++k) {
      points.push_back({1e7 + k, -3e6 + k * 0.5});
    }
  }
  return points;
}

TEST(CoverageVertexGrid, SearchesFindWhatAFullScanFinds) {
  for (const bool farCluster : {false, true}) {
    SCOPED_TRACE(farCluster ? "sparse" : "dense");
    const std::vector<GeoPoint> points = gridPoints(farCluster);
    for (const int threads : {1, 4}) {
      const CoverageVertexGrid grid(points, 1.2, threads);
      ASSERT_TRUE(grid.Usable());
      EXPECT_EQ(grid.Dense(), !farCluster);
      std::size_t nearPairs = 0;
      std::size_t onSegment = 0;
      for (uint32_t v = 0; v < points.size(); ++v) {
        const GeoPoint p = points[v];
        const double unit = 4 * std::numeric_limits<double>::epsilon() * std::fabs(p.Y);
        std::vector<uint32_t> found;
        grid.VisitNear(p, unit, [&](uint32_t u) { found.push_back(u); });
        std::sort(found.begin(), found.end());
        std::vector<uint32_t> expected;
        for (uint32_t u = 0; u < points.size(); ++u) {
          if (std::fabs(points[u].X - p.X) <= unit && std::fabs(points[u].Y - p.Y) <= unit) {
            expected.push_back(u);
          }
        }
        ASSERT_EQ(found, expected) << "near vertex " << v;
        nearPairs += found.size() - 1;
        // The segments along each line.
        if (v + 1 < 12 * 80 && (v + 1) % 80 != 0) {
          found.clear();
          grid.VisitOnSegment(
              v, v + 1, [](uint32_t) { return false; }, [&](uint32_t u) { found.push_back(u); });
          std::sort(found.begin(), found.end());
          expected.clear();
          for (uint32_t u = 0; u < points.size(); ++u) {
            if (u != v && u != v + 1 &&
                CoveragePointOnSegment(points[v], points[v + 1], points[u])) {
              expected.push_back(u);
            }
          }
          ASSERT_EQ(found, expected) << "segment from vertex " << v;
          onSegment += found.size();
        }
      }
      // The fixture holds both kinds, so the comparisons above saw some.
      EXPECT_GT(nearPairs, 0u);
      EXPECT_GT(onSegment, 0u);
    }
  }
}

TEST(CoverageVertexGrid, NothingStoredForTooFewOrOverflowingVertices) {
  const double big = std::numeric_limits<double>::max();
  const std::vector<std::vector<GeoPoint>> cases = {
      {{0, 0}, {1, 1}},
      {{2, 2}, {2, 2}, {2, 2}},
      {{-big, 0}, {big, 0}, {0, 1}},
  };
  for (const auto& points : cases) {
    const CoverageVertexGrid grid(points, 1.0, 2);
    EXPECT_FALSE(grid.Usable());
    std::size_t found = 0;
    grid.VisitNear(points[0], 10.0, [&](uint32_t) { ++found; });
    EXPECT_EQ(found, 0u);
  }
}

// A grid coverage of n x n cells whose shared edges carry the same points on
// both sides, except that on some edges one side has a point the other
// lacks (a junction) and some corners are one rounding step off on one side.
CoverageRings nearCoverage(int n) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  std::vector<GeoPoint> nodes;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      nodes.push_back({100.0 * (i + jitter(random)), 100.0 * (j + jitter(random))});
    }
  }
  const auto node = [&](int i, int j) { return nodes[static_cast<std::size_t>(j * (n + 1) + i)]; };
  CoverageRings rings;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      std::vector<GeoPoint> ring = {node(i, j), node(i, j + 1), node(i + 1, j + 1), node(i + 1, j)};
      const int k = j * n + i;
      if (k % 3 == 0) {
        // The bottom edge's middle, which the cell below does not have.
        const GeoPoint a = node(i + 1, j);
        const GeoPoint b = node(i, j);
        ring.push_back({a.X + (b.X - a.X) / 2, a.Y + (b.Y - a.Y) / 2});
      }
      if (k % 5 == 1) {
        ring[1].X = std::nextafter(ring[1].X, 1e9);
      }
      rings.AddRing(ring);
    }
  }
  return rings;
}

TEST(CoverageTopology, SameTopologyForAnyThreadCount) {
  const CoverageRings rings = nearCoverage(60);
  const CoverageTopology one = BuildCoverageTopology(rings, 1);
  EXPECT_GT(one.JunctionsInserted, 0u);
  EXPECT_GT(one.VerticesMerged, 0u);
  // Once merged and with the junctions in, every seam has its twin.
  EXPECT_EQ(one.UnmatchedPieces, 0u);
  for (const int threads : {2, 7}) {
    SCOPED_TRACE(threads);
    const CoverageTopology many = BuildCoverageTopology(rings, threads);
    EXPECT_EQ(many.Vertices, one.Vertices);
    EXPECT_EQ(many.ArcVertices, one.ArcVertices);
    EXPECT_EQ(many.ArcStarts, one.ArcStarts);
    EXPECT_EQ(many.ArcKinds, one.ArcKinds);
    EXPECT_EQ(many.RingPieceStarts, one.RingPieceStarts);
    ASSERT_EQ(many.Pieces.size(), one.Pieces.size());
    for (std::size_t k = 0; k < one.Pieces.size(); ++k) {
      ASSERT_EQ(many.Pieces[k].Arc, one.Pieces[k].Arc);
      ASSERT_EQ(many.Pieces[k].Reversed, one.Pieces[k].Reversed);
    }
    EXPECT_EQ(many.JunctionsInserted, one.JunctionsInserted);
    EXPECT_EQ(many.VerticesMerged, one.VerticesMerged);
    EXPECT_EQ(many.UnmatchedPieces, one.UnmatchedPieces);
  }
}

}  // namespace
}  // namespace curvista

namespace curvista {
namespace {

// A line's points as the topology walks it, from its arcs.
std::vector<GeoPoint> walkedLine(const CoverageTopology& topology, std::size_t r) {
  std::vector<GeoPoint> points;
  for (const CoveragePiece& piece : topology.RingPieces(r)) {
    std::vector<uint32_t> ids(topology.Arc(piece.Arc).begin(), topology.Arc(piece.Arc).end());
    if (piece.Reversed) std::reverse(ids.begin(), ids.end());
    for (std::size_t k = points.empty() ? 0 : 1; k < ids.size(); ++k) {
      points.push_back(topology.Vertices[ids[k]]);
    }
  }
  return points;
}

TEST(CoverageTopology, OpenLinesAreCutAtTheirEndsJunctionsAndSharedStretches) {
  using Line = std::vector<GeoPoint>;
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<Line> walked;  // each line as its arcs give it back
    std::size_t arcs;
    std::size_t junctions;
  };
  const std::vector<Case> cases = {
      {"an end on another line's segment is put into it",
       {{{0, 0}, {10, 0}}, {{5, 0}, {5, 5}}},
       {{{0, 0}, {5, 0}, {10, 0}}, {{5, 0}, {5, 5}}},
       3,
       1},
      {"an end on another line's vertex",
       {{{0, 0}, {5, 0}, {10, 0}}, {{5, 5}, {5, 0}}},
       {{{0, 0}, {5, 0}, {10, 0}}, {{5, 5}, {5, 0}}},
       3,
       0},
      {"a stretch walked both ways is one arc",
       {{{0, 0}, {1, 1}, {2, 1}, {3, 0}}, {{3, 0}, {2, 1}, {1, 1}, {0, 0}, {-1, 2}}},
       {{{0, 0}, {1, 1}, {2, 1}, {3, 0}}, {{3, 0}, {2, 1}, {1, 1}, {0, 0}, {-1, 2}}},
       2,
       0},
      {"three lines from one point",
       {{{0, 0}, {1, 0}, {2, 1}}, {{0, 0}, {-1, 0}}, {{0, 3}, {0, 1}, {0, 0}}},
       {{{0, 0}, {1, 0}, {2, 1}}, {{0, 0}, {-1, 0}}, {{0, 3}, {0, 1}, {0, 0}}},
       3,
       0},
      {"a line passing through another's inner vertex, and one ending where the next begins",
       {{{0, 0}, {2, 2}, {4, 0}}, {{0, 2}, {2, 2}, {4, 4}}, {{4, 0}, {6, 0}}},
       {{{0, 0}, {2, 2}, {4, 0}}, {{0, 2}, {2, 2}, {4, 4}}, {{4, 0}, {6, 0}}},
       5,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoverageRings rings;
    for (const Line& line : c.lines) rings.AddLine(line);
    const CoverageTopology topology = BuildCoverageTopology(rings, 1);
    EXPECT_EQ(topology.ArcCount(), c.arcs);
    EXPECT_EQ(topology.JunctionsInserted, c.junctions);
    EXPECT_EQ(topology.UnmatchedPieces, 0u);
    for (std::size_t r = 0; r < c.lines.size(); ++r) {
      EXPECT_EQ(walkedLine(topology, r), c.walked[r]) << "line " << r;
    }
    for (std::size_t a = 0; a < topology.ArcCount(); ++a) {
      EXPECT_EQ(topology.ArcKinds[a], CoverageArcKind::Line);
    }
  }
}

TEST(CoverageTopology, ClosedRingBesideOpenLinesStaysWhole) {
  // A contour ring with nothing on it, and an open line beside it.
  CoverageRings rings;
  rings.AddLine(std::vector<GeoPoint>{{10, 0}, {11, 1}, {12, 0}});
  rings.AddRing(std::vector<GeoPoint>{{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  const CoverageTopology topology = BuildCoverageTopology(rings, 2);
  ASSERT_EQ(topology.ArcCount(), 2u);
  EXPECT_EQ(topology.ArcKinds[0], CoverageArcKind::Line);
  EXPECT_EQ(topology.ArcKinds[1], CoverageArcKind::Ring);
  EXPECT_EQ(topology.Arc(1).size(), 4u);
  EXPECT_FALSE(rings.IsOpen(1));
  EXPECT_TRUE(rings.IsOpen(0));
}

}  // namespace
}  // namespace curvista
