// The window's "maks. odchylenie" field: empty under the gauge, clear of
// every other control; a distance (a comma taken for the point) bounds the
// run and the summary says what was held; what is no distance is refused
// before anything is written.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>

#include "TForm1.h"
#include "WindowTestSupport.h"

namespace curvista::testing {
namespace {

// Drives the form with simulated clicks and with dialog answers queued beforehand, then checks the
// widgets, the recorded messages and the job's settings. A full run opens an input, picks an
// output, fills in the field and starts the job, so the input shapefile must be on disk before the
// helper is called. The outcome is read from the last message, the summary label and the bound
// stored in the job. The refusal cases do their own clicking, since they pick no output and expect
// no file.
class DeviationField : public FormFixture {
 protected:
  // Runs the job with the field set to `text`; the field must be off
  // during the run.
  void runWith(const QString& text, const std::string& output) {
    dialogs.opens.push_back(dir / "drogi.shp");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    dialogs.saves.push_back(output);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    form->Edit1->setText(text);
    bool disabledDuringRun = false;
    // The message shown during the click on Button2 is the moment at which the field's state is
    // sampled; if no message came, the flag would stay false and the check below would fail.
    dialogs.onMessage = [&](const std::string&) { disabledDuringRun = !form->Edit1->isEnabled(); };
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    // The callback holds a reference to a local variable, so it must not outlive this call.
    dialogs.onMessage = nullptr;
    EXPECT_TRUE(disabledDuringRun);
    EXPECT_TRUE(form->Edit1->isEnabled());
  }
  std::string summary() const { return form->Label5->text().toStdString(); }
};

TEST_F(DeviationField, SitsEmptyUnderTheGaugeAndCoversNothing) {
  ASSERT_NE(form->Edit1, nullptr);
  ASSERT_NE(form->Label6, nullptr);
  EXPECT_EQ(form->Label6->text(), QString::fromUtf8("maks. odchylenie"));
  EXPECT_TRUE(form->Edit1->text().isEmpty());
  for (QWidget* mine : {static_cast<QWidget*>(form->Label6), static_cast<QWidget*>(form->Edit1)}) {
    SCOPED_TRACE(mine->objectName().toStdString());
    EXPECT_EQ(mine->parentWidget(), static_cast<QWidget*>(form->Panel1));
    const QRect place = mine->geometry();
    EXPECT_TRUE(form->Panel1->rect().contains(place));
    EXPECT_GT(place.top(), form->Gauge1->geometry().bottom());
    EXPECT_LT(place.bottom(), form->Button4->geometry().top());
    for (QWidget* other :
         form->Panel1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // Hidden siblings may share the place, since they cover nothing on screen.
      if (other == form->Label6 || other == form->Edit1 || !other->isVisible()) continue;
      SCOPED_TRACE(other->objectName().toStdString());
      EXPECT_FALSE(other->geometry().intersects(place));
    }
  }
  EXPECT_LE(form->Label6->sizeHint().width(), form->Edit1->geometry().left() - 8);
}

TEST_F(DeviationField, ADistanceBoundsTheRunAndEmptyLeavesItUnbound) {
  WriteShapefile(dir / "drogi.shp", LineFixture());
  runWith(QString(), dir / "wolne.shp");
  EXPECT_EQ(dialogs.messages.back(), "Zakończono wygładzanie");
  // Zero stands for no bound, which is why a typed 0 cannot be taken as a distance.
  EXPECT_EQ(form->Job.DeviationBound, 0.0);
  EXPECT_EQ(summary().find("odchylenie"), std::string::npos) << summary();

  // Spaces around the number are dropped and the comma is read as a point; 0.5 is exact in binary,
  // so the comparison below needs no tolerance.
  runWith(QString::fromUtf8(" 0,5 "), dir / "trzymane.shp");
  EXPECT_EQ(dialogs.messages.back(), "Zakończono wygładzanie");
  EXPECT_EQ(form->Job.DeviationBound, 0.5);
  EXPECT_NE(summary().find("odcinki przytrzymane: "), std::string::npos) << summary();
  EXPECT_NE(summary().find("największe odchylenie: "), std::string::npos) << summary();
}

TEST_F(DeviationField, WhatIsNoDistanceIsRefusedBeforeTheRun) {
  WriteShapefile(dir / "drogi.shp", LineFixture());
  // One text for each way to fail: no number, not above zero, negative, too large for a double,
  // and a number with something after it.
  for (const char* bad : {"abc", "0", "-2", "1e999", "2 m"}) {
    SCOPED_TRACE(bad);
    dialogs.opens.push_back(dir / "drogi.shp");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->Edit1->setText(QString::fromUtf8(bad));
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().rfind("Maks. odchylenie musi być liczbą większą od 0", 0), 0u)
        << dialogs.messages.back();
    EXPECT_FALSE(std::filesystem::exists(dir / "drogi_.shp"));
    EXPECT_TRUE(form->Button2->isEnabled());
  }
}

}  // namespace
}  // namespace curvista::testing
