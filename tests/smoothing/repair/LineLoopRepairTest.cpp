// The mend of smoothed lines that cross or touch themselves, or whose parts
// newly meet, on small hand-made lines, with GEOS as the judge of
// simplicity.

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "GeosOracle.h"
#include "LineLoopRepair.h"

namespace curvista {
namespace {

using Line = std::vector<GeoPoint>;

TEST(CutLineLoops, CutsTheLoopAtTheCrossingAndKeepsTheEnds) {
  struct Case {
    const char* name;
    Line in;
    Line out;  // empty: left alone, false
  };
  const Case cases[] = {
      // Past (10 0) the line curls up and comes down across its own segment
      // at (10.5 0.5).
      {"a small loop",
       {{0, 0}, {10, 0}, {11, 1}, {10.5, 1.5}, {10.5, -0.5}, {20, 0}},
       {{0, 0}, {10, 0}, {10.5, 0.5}, {10.5, -0.5}, {20, 0}}},
      {"a loop through a vertex",
       {{0, 0}, {10, 0}, {11, 1}, {10, 1}, {10, 0}, {10, -5}, {20, -5}},
       {{0, 0}, {10, 0}, {10, -5}, {20, -5}}},
      {"a segment folding back",
       {{0, 0}, {10, 0}, {9, 0}, {9, 5}, {20, 5}},
       {{0, 0}, {9, 0}, {9, 5}, {20, 5}}},
      {"a loop at the last segment",
       {{0, 0}, {100, 0}, {100, 1}, {99, 1}, {99.5, -1}},
       {{0, 0}, {99.25, 0}, {99.5, -1}}},
      // Closed, the line keeps its one end point.
      {"a closed line with a loop",
       {{0, 0}, {50, 0}, {51, 1}, {50.5, 1.5}, {50.5, -0.5}, {100, 0}, {100, 100}, {0, 0}},
       {{0, 0}, {50, 0}, {50.5, 0.5}, {50.5, -0.5}, {100, 0}, {100, 100}, {0, 0}}},
      // The stretches of a hairpin pushed into each other: what lies between
      // is most of the line, not a loop.
      {"a hairpin's crossing", {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, -5}}, {}},
  };
  RingContactFinder finder;
  GeosOracle geos;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(geos.LineIsSimple(c.in));
    Line line = c.in;
    // The fixtures are short: their loops are up to an eighth of them.
    const bool cut = CutLineLoops(line, finder, 0.2);
    if (c.out.empty()) {
      EXPECT_FALSE(cut);
      EXPECT_EQ(line, c.in);
    } else {
      EXPECT_TRUE(cut);
      EXPECT_EQ(line, c.out);
      EXPECT_TRUE(geos.LineIsSimple(line));
    }
  }
}

TEST(CutLineLoops, ASimpleLineIsLeftAsItIs) {
  RingContactFinder finder;
  // Repeated vertices are no contact, and stay.
  Line line = {{0, 0}, {1, 0}, {1, 0}, {2, 1}, {0, 1}};
  const Line before = line;
  EXPECT_TRUE(CutLineLoops(line, finder, 0.05));
  EXPECT_EQ(line, before);
}

// The smoothing the repair steps back to, given as a table: part and degree
// to points, counting the calls.
struct FakeSmoothing {
  std::map<std::pair<std::size_t, int>, Line> lines;
  int calls = 0;

  LineLoopRepair::SmoothPart smoothPart() {
    return [this](std::size_t part, int degree, Line& out) {
      ++calls;
      out = lines.at({part, degree});
      return true;
    };
  }
};

std::vector<std::span<const GeoPoint>> views(const std::vector<Line>& lines) {
  return {lines.begin(), lines.end()};
}

// Repairs parts in place, as the smoother does with the parts it built.
std::size_t repairParts(LineLoopRepair& repair, const std::vector<Line>& source,
                        std::vector<Line>& parts, int degree,
                        const LineLoopRepair::SmoothPart& smoothPart) {
  std::vector<Line> mended;
  const std::size_t changed =
      repair.Repair(views(source), views(parts), degree, smoothPart, mended);
  if (changed > 0) {
    EXPECT_EQ(mended.size(), parts.size());
    parts.swap(mended);
  } else {
    EXPECT_TRUE(mended.empty());
  }
  return changed;
}

TEST(LineLoopRepair, OnlyThePartsAtFaultChange) {
  // Part 1 loops at a bend and is cut; part 0 and 2 are simple.
  const std::vector<Line> source = {
      {{0, 50}, {100, 50}}, {{0, 0}, {10, 0}, {100, 0}}, {{0, -50}, {50, -60}, {100, -50}}};
  std::vector<Line> parts = {{{0, 50}, {50, 51}, {100, 50}},
                             {{0, 0}, {10, 0}, {11, 1}, {10.5, 1.5}, {10.5, -0.5}, {100, 0}},
                             {{0, -50}, {50, -58}, {100, -50}}};
  const std::vector<Line> smoothed = parts;
  FakeSmoothing fake;
  LineLoopRepair repair;
  EXPECT_EQ(repairParts(repair, source, parts, 2, fake.smoothPart()), 1u);
  EXPECT_EQ(fake.calls, 0);
  EXPECT_EQ(parts[0], smoothed[0]);
  EXPECT_EQ(parts[2], smoothed[2]);
  EXPECT_EQ(parts[1], (Line{{0, 0}, {10, 0}, {10.5, 0.5}, {10.5, -0.5}, {100, 0}}));
  EXPECT_EQ(repair.PartDegrees(), (std::vector<int>{2, 2, 2}));
  // Nothing at fault: nothing changes, and nothing is smoothed again.
  EXPECT_EQ(repairParts(repair, source, parts, 2, fake.smoothPart()), 0u);
  EXPECT_EQ(fake.calls, 0);
}

TEST(LineLoopRepair, APartWhoseCrossingIsNoLoopIsSmoothedWithFewerPasses) {
  // The hairpin's flanks cross at degree 3 and at degree 2; degree 1 keeps
  // them apart.
  const Line input = {{0, 0}, {10, 0}, {10, 10}, {4, 10}, {4, 2}};
  const Line crossing = {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, -5}};
  const Line apart = {{0, 0}, {9, 0.5}, {9, 9}, {5, 9}, {5, 1}};
  FakeSmoothing fake;
  fake.lines[{0, 2}] = crossing;
  fake.lines[{0, 1}] = apart;
  GeosOracle geos;
  ASSERT_TRUE(geos.LineIsSimple(input));
  ASSERT_TRUE(geos.LineIsSimple(apart));
  const std::vector<Line> source = {input};
  std::vector<Line> parts = {crossing};
  LineLoopRepair repair;
  EXPECT_EQ(repairParts(repair, source, parts, 3, fake.smoothPart()), 1u);
  EXPECT_EQ(parts[0], apart);
  EXPECT_EQ(repair.PartDegrees(), std::vector<int>{1});
  EXPECT_EQ(fake.calls, 2);

  // With no pass left the part is its input.
  FakeSmoothing worst;
  worst.lines[{0, 0}] = input;
  parts = {crossing};
  EXPECT_EQ(repairParts(repair, source, parts, 1, worst.smoothPart()), 1u);
  EXPECT_EQ(parts[0], input);
  EXPECT_EQ(repair.PartDegrees(), std::vector<int>{0});
}

TEST(LineLoopRepair, APartThatWasNotSimpleIsLeftAsSmoothed) {
  const Line figureEight = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  const std::vector<Line> source = {figureEight};
  std::vector<Line> parts = {{{0, 0}, {9, 9}, {10, 0}, {1, 10}}};
  const std::vector<Line> smoothed = parts;
  FakeSmoothing fake;
  LineLoopRepair repair;
  EXPECT_EQ(repairParts(repair, source, parts, 2, fake.smoothPart()), 0u);
  EXPECT_EQ(parts, smoothed);
  EXPECT_EQ(fake.calls, 0);
}

TEST(LineLoopRepair, PartsMayMeetOnlyWhereTheirInputPartsMet) {
  // Parts 0 and 1 lie 1 apart and are pushed into each other; parts 1 and
  // 2 cross in the input and may go on crossing.
  const std::vector<Line> source = {
      {{0, 1}, {50, 1}, {100, 1}}, {{0, 0}, {50, 0}, {100, 0}}, {{50, -10}, {50, 10}}};
  std::vector<Line> parts = {{{0, 1}, {50, -0.5}, {100, 1}},
                             {{0, 0}, {50, 0.5}, {100, 0}},
                             {{50, -10}, {49, 0}, {50, 10}}};
  FakeSmoothing fake;
  fake.lines[{0, 1}] = {{0, 1}, {50, 0.8}, {100, 1}};
  fake.lines[{1, 1}] = {{0, 0}, {50, 0.2}, {100, 0}};
  LineLoopRepair repair;
  EXPECT_EQ(repairParts(repair, source, parts, 2, fake.smoothPart()), 2u);
  EXPECT_EQ(parts[0], fake.lines.at({0, 1}));
  EXPECT_EQ(parts[1], fake.lines.at({1, 1}));
  EXPECT_EQ(parts[2], (Line{{50, -10}, {49, 0}, {50, 10}}));
  EXPECT_EQ(repair.PartDegrees(), (std::vector<int>{1, 1, 2}));
}

}  // namespace
}  // namespace curvista
