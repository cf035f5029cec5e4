// The window's "zachowaj wspólne granice" box: where it sits, that it starts
// unchecked, and that a run with it checked keeps the neighbours' seams.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <map>
#include <memory>

#include "CoverageFixtures.h"
#include "TForm1.h"
#include "WindowTestSupport.h"

namespace curvista::testing {
namespace {

FixtureLayer gridLayer() {
  const coverage_fixtures::Grid grid(3, 5);
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = {{"NAZWA", 'C', 12, 0}};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      Ring ring;
      const std::vector<GeoPoint> cell = grid.Cell(i, j);
      for (auto p = cell.rbegin(); p != cell.rend(); ++p) ring.push_back({p->X, p->Y});
      layer.records.push_back({{ring}, {"k" + std::to_string(j * 3 + i)}});
    }
  }
  return layer;
}

// Length of the output edges that no other ring walks the other way: only
// the outline of the whole when every seam is kept.
double untwinnedLength(const OgrLayer& layer) {
  std::map<std::pair<std::pair<double, double>, std::pair<double, double>>, int> edges;
  for (const auto& feature : layer.features) {
    for (const auto& ring : feature.parts) {
      for (size_t k = 0; k + 1 < ring.size(); ++k) ++edges[{ring[k], ring[k + 1]}];
    }
  }
  double length = 0;
  for (const auto& [edge, count] : edges) {
    if (edges.find({edge.second, edge.first}) == edges.end()) {
      length += count * std::hypot(edge.second.first - edge.first.first,
                                   edge.second.second - edge.first.second);
    }
  }
  return length;
}

class CoverageBox : public FormFixture {
 protected:
  OgrLayer runOn(const std::string& input, const std::string& output, bool coverage) {
    runWithOption(form->CheckBox1, coverage, input, output);
    return ReadWithOgr(output);
  }
};

TEST_F(CoverageBox, SitsUncheckedInTheFreeSpaceBetweenTheInputChoiceAndTheStart) {
  ASSERT_NE(form->CheckBox1, nullptr);
  EXPECT_EQ(form->CheckBox1->text(), QString::fromUtf8("zachowaj wspólne granice"));
  EXPECT_FALSE(form->CheckBox1->isChecked());
  EXPECT_TRUE(form->CheckBox1->isEnabled());
  ExpectOptionBoxInFreeStrip(*form, *form->CheckBox1, *form->Button1);
}

TEST_F(CoverageBox, CheckedRunKeepsTheSeamsUncheckedRunDoesNot) {
  const std::string input = dir / "siatka.shp";
  WriteShapefile(input, gridLayer());
  const OgrLayer plain = runOn(input, dir / "plain.shp", false);
  EXPECT_FALSE(form->Job.Coverage);
  const OgrLayer seamless = runOn(input, dir / "seamless.shp", true);
  EXPECT_TRUE(form->Job.Coverage);
  ASSERT_EQ(plain.features.size(), 9u);
  ASSERT_EQ(seamless.features.size(), 9u);
  // The outline of 3 x 3 cells is about 1,200 long; with the seams open
  // nearly every edge is unpaired.
  EXPECT_LT(untwinnedLength(seamless), 1.1 * untwinnedLength(ReadWithOgr(input)));
  EXPECT_GT(untwinnedLength(plain), 2 * untwinnedLength(seamless));
}

TEST_F(CoverageBox, CheckedRunOnALineNetworkKeepsTheJunctionUncheckedRunDoesNot) {
  // A road that ends inside another's segment, at (9.2, -0.4).
  FixtureLayer network;
  network.shapeType = 3;
  network.fields = {{"NAZWA", 'C', 12, 0}};
  network.records = {
      {{{{0, 0}, {4, 1}, {8, -1}, {12, 1}, {16, 0}}}, {"glowna"}},
      {{{{9.2, -0.4}, {11, 4}, {9, 8}, {10, 12}}}, {"boczna"}},
  };
  const std::string input = dir / "drogi.shp";
  WriteShapefile(input, network);
  const auto hasJunction = [](const OgrLayer& layer) {
    if (layer.features.size() != 2) return false;
    const Parts& main = layer.features[0].parts;
    return std::any_of(main.begin(), main.end(), [](const Ring& part) {
      return std::find(part.begin(), part.end(), std::make_pair(9.2, -0.4)) != part.end();
    });
  };
  EXPECT_FALSE(hasJunction(runOn(input, dir / "osobno.shp", false)));
  EXPECT_TRUE(hasJunction(runOn(input, dir / "siec.shp", true)));
  EXPECT_TRUE(form->Job.Coverage);
}

}  // namespace
}  // namespace curvista::testing
