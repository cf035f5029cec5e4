// curvista-cli --preview: the picture of input and result, made without a
// display by the map view's drawing code.
#include <gtest/gtest.h>

#include <QImage>

#include "CliPath.h"
#include "WindowTestSupport.h"

namespace curvista::testing {
namespace {

TEST(Preview, CliWritesTheInputInGreyAndTheResultInBlueWithoutADisplay) {
  TempDir dir;
  const std::string input = dir / "dzialki.shp";
  WriteShapefile(input, PolygonFixture());
  const std::string picture = dir / "podglad.png";
  const ChildResult run = RunChild({"/usr/bin/env", "-u", "DISPLAY", "-u", "QT_QPA_PLATFORM",
                                    CliPath(), "-q", "--preview", picture, input});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  QImage image(QString::fromStdString(picture));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 1200);
  // The fixture is 170 x 100 map units: the picture keeps the proportion.
  EXPECT_NEAR(image.height(), 24 + (1200 - 24) * 100 / 170, 2);
  const int blue = CountPixels(image, IsResultBlue);
  const int greyFill = CountPixels(image, [](QColor c) { return c == QColor(235, 235, 235); });
  EXPECT_GT(blue, 2000);
  EXPECT_GT(greyFill, 100000);
  // The hole of the first polygon stays white (map 50 50 lies in it).
  const double scale = (1200 - 24) / 170.0;
  EXPECT_EQ(image.pixelColor(static_cast<int>(12 + 50 * scale), static_cast<int>(12 + 50 * scale)),
            QColor(Qt::white));

  // A bad picture path is an error after the job, not a silent success.
  const ChildResult bad =
      RunChild({CliPath(), "-q", "--overwrite", "--preview", dir / "brak/podglad.png", input});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("podglad.png"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace curvista::testing
