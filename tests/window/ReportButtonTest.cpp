// The window's "Zapisz raport…": hidden until a run mends or leaves out a
// feature, then shown in the output strip's free space; it saves that
// run's report where the user chooses (CSV, or a GeoPackage with the input
// geometry), and refuses a name of the run's own files.
#include <gtest/gtest.h>

#include <QFrame>
#include <QPushButton>
#include <filesystem>

#include "FileBytes.h"
#include "TForm1.h"
#include "WindowTestSupport.h"

namespace curvista::testing {
namespace {

class ReportButton : public FormFixture {
 protected:
  // Record 1 a square smoothed as it is; record 2 a hole near a corner of
  // its shell, which the smoothed shell cuts: its rings are rebuilt.
  void writeInput(bool mended) {
    FixtureLayer layer;
    layer.shapeType = 5;
    layer.fields = {{"ID", 'N', 5, 0}};
    layer.records.push_back({{Square(200, 0, 50, true)}, {"1"}});
    if (mended)
      layer.records.push_back(
          {{Square(0, 0, 100, true), {{12, 12}, {49, 12}, {49, 50}, {12, 50}, {12, 12}}}, {"2"}});
    WriteShapefile(dir / "p.shp", layer);
  }
};

TEST_F(ReportButton, AppearsAfterAMendingRunClearOfTheStripsOtherControls) {
  ASSERT_NE(form->Button5, nullptr);
  EXPECT_FALSE(form->Button5->isVisible());
  writeInput(false);
  choose(dir / "p.shp");
  start();
  ASSERT_EQ(dialogs.messages.back(), "Zakończono wygładzanie");
  EXPECT_FALSE(form->Button5->isVisible()) << "nothing was mended";

  writeInput(true);
  choose(dir / "p.shp");
  dialogs.saves.push_back(dir / "o2.shp");
  QTest::mouseClick(form->Button3, Qt::LeftButton);
  start();
  ASSERT_EQ(dialogs.messages.back(), "Zakończono wygładzanie");
  ASSERT_TRUE(form->Button5->isVisible());
  EXPECT_EQ(form->Button5->text(), QString::fromUtf8("Zapisz raport…"));
  EXPECT_EQ(form->Button5->parentWidget(), static_cast<QWidget*>(form->Panel3));
  const QRect place = form->Button5->geometry();
  EXPECT_TRUE(form->Panel3->rect().contains(place));
  for (QWidget* other :
       form->Panel3->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (other == form->Button5 || !other->isVisible()) continue;
    SCOPED_TRACE(other->objectName().toStdString());
    EXPECT_FALSE(other->geometry().intersects(place));
  }
  // A new input forgets the report of the last one.
  writeInput(false);
  choose(dir / "p.shp");
  EXPECT_FALSE(form->Button5->isVisible());
}

TEST_F(ReportButton, SavesTheLastRunsRowsAndRefusesTheRunsOwnFiles) {
  writeInput(true);
  choose(dir / "p.shp");
  start();
  ASSERT_EQ(dialogs.messages.back(), "Zakończono wygładzanie");
  ASSERT_TRUE(form->Button5->isVisible());

  const std::string input = ReadBytes(dir / "p.shp");
  for (const std::string& own : {dir / "p.shp", dir / "p_.dbf"}) {
    SCOPED_TRACE(own);
    dialogs.saves.push_back(own);
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    EXPECT_EQ(dialogs.messages.back(), "Nie mozna zapisać warstwy pod tą samą nazwą");
  }
  EXPECT_EQ(ReadBytes(dir / "p.shp"), input);

  dialogs.saves.push_back(dir / "raport.csv");
  QTest::mouseClick(form->Button5, Qt::LeftButton);
  EXPECT_EQ(dialogs.messages.back(), "raport: " + (dir / "raport.csv") + ", wiersze: 1");
  const std::string csv = ReadBytes(dir / "raport.csv");
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "obiekt,naprawa,czesci,przytrzymane,zmiana_pola_proc,odchylenie");
  EXPECT_EQ(csv.find("\r\n2,przebudowane pierścienie,2,0,"), csv.find("\r\n")) << csv;
  // Again under the same name: the dialog asked, the file is replaced.
  dialogs.saves.push_back(dir / "raport.csv");
  QTest::mouseClick(form->Button5, Qt::LeftButton);
  EXPECT_EQ(ReadBytes(dir / "raport.csv"), csv);

  dialogs.saves.push_back(dir / "raport.gpkg");
  QTest::mouseClick(form->Button5, Qt::LeftButton);
  EXPECT_EQ(dialogs.messages.back(), "raport: " + (dir / "raport.gpkg") + ", wiersze: 1");
  EXPECT_EQ(OgrCountWhere(dir / "raport.gpkg", "obiekt = 2 and st_area(geom) > 0"), "1");
}

}  // namespace
}  // namespace curvista::testing
