// The window's "zachowaj Z i M" box: where it sits, that it starts
// unchecked, and that a run with it checked writes a Z layer with the Z the
// smoothing gives, while an unchecked run writes a 2D one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "ChildProcess.h"
#include "FileBytes.h"
#include "TForm1.h"
#include "WindowTestSupport.h"

namespace curvista::testing {
namespace {

class MeasuresBox : public FormFixture {
 protected:
  void runOn(const std::string& input, const std::string& output, bool keep) {
    runWithOption(form->CheckBox2, keep, input, output);
  }
};

TEST_F(MeasuresBox, SitsUncheckedBesideTheOtherOptionAndCoversNothing) {
  ASSERT_NE(form->CheckBox2, nullptr);
  EXPECT_EQ(form->CheckBox2->text(), QString::fromUtf8("zachowaj Z i M"));
  EXPECT_FALSE(form->CheckBox2->isChecked());
  ExpectOptionBoxInFreeStrip(*form, *form->CheckBox2, *form->CheckBox1);
}

TEST_F(MeasuresBox, CheckedRunWritesTheZLayerUncheckedRunA2DOne) {
  // A contour at height 250, as a PolyLineZ shapefile.
  WriteBytes(dir / "z.csv", "id,WKT\n1,\"LINESTRING Z (0 0 250, 10 0 250, 10 10 250)\"\n");
  const ChildResult made =
      RunChild({"/usr/bin/ogr2ogr", "-q", "-nlt", "LINESTRINGZ", "-oo", "GEOM_POSSIBLE_NAMES=WKT",
                "-oo", "KEEP_GEOM_COLUMNS=NO", dir / "warstwice.shp", dir / "z.csv"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  runOn(dir / "warstwice.shp", dir / "plaskie.shp", false);
  runOn(dir / "warstwice.shp", dir / "z.shp", true);
  EXPECT_TRUE(form->Job.KeepZM);
  const std::string flat = ReadBytes(dir / "plaskie.shp");
  const std::string kept = ReadBytes(dir / "z.shp");
  ASSERT_GE(flat.size(), 100u);
  ASSERT_GE(kept.size(), 100u);
  EXPECT_EQ(flat[32], 3) << "PolyLine";
  EXPECT_EQ(kept[32], 13) << "PolyLineZ";
  const ChildResult info = RunChild({"/usr/bin/ogrinfo", "-al", "-q", dir / "z.shp"});
  EXPECT_NE(info.out.find("LINESTRING Z (0 0 250,"), std::string::npos) << info.out;
  EXPECT_EQ(info.err, "");
}

}  // namespace
}  // namespace curvista::testing
