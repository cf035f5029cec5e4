#pragma once
// Helpers of the window tests: scripted dialogs, fixture layers written by
// an independent writer, pixel counting and the artefact folder.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "JobFixtures.h"
#include "TForm1.h"
#include "TGIS_ViewerWnd.h"
#include "UserDialogs.h"

namespace curvista::testing {

// Answers the window's dialogs from a script and records its messages.
class ScriptedDialogs : public UserDialogs {
 public:
  std::deque<std::optional<std::string>> opens;
  std::deque<std::optional<std::string>> saves;
  std::deque<std::optional<size_t>> layerChoices;
  // The layers each picker was shown.
  std::vector<std::vector<LayerChoice>> pickersShown;
  std::vector<std::string> messages;
  // Runs inside the modal box, while the window is in the state it shows it in.
  std::function<void(const std::string&)> onMessage;

  void ShowMessage(QWidget*, const std::string& text) override {
    messages.push_back(text);
    if (onMessage) {
      onMessage(text);
    }
  }
  std::optional<std::string> OpenLayer(QWidget*) override { return next(opens, "open"); }
  std::optional<std::string> SaveLayer(QWidget*, const std::string&) override {
    return next(saves, "save");
  }
  std::optional<size_t> ChooseLayer(QWidget*, const std::string&,
                                    const std::vector<LayerChoice>& layers) override {
    pickersShown.push_back(layers);
    return next(layerChoices, "layer choice");
  }

 private:
  template <typename T>
  static std::optional<T> next(std::deque<std::optional<T>>& q, const char* what) {
    if (q.empty()) {
      ADD_FAILURE() << "unexpected " << what << " dialog";
      return std::nullopt;
    }
    auto answer = q.front();
    q.pop_front();
    return answer;
  }
};

// A shown main window with scripted dialogs and a temp folder, made anew
// for every test and closed after it.
class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(dialogs);
    form->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    form.reset();
    QCoreApplication::processEvents();
  }

  void choose(const std::string& path) {
    dialogs.opens.push_back(path);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
  }
  void start() { QTest::mouseClick(form->Button2, Qt::LeftButton); }
  std::vector<std::string> shownLayers() const {
    std::vector<std::string> names;
    for (const auto& layer : form->GIS->Items()) names.push_back(layer->Name());
    return names;
  }
  // Runs the job on the chosen input and counts the writes that report to
  // the view; the last of them is the final write under the output's name.
  int runCountingWrites() {
    int writes = 0;
    QMetaObject::Connection counting =
        QObject::connect(form->GIS, &TGIS_ViewerWnd::busyStarted, [&] { ++writes; });
    start();
    QObject::disconnect(counting);
    return writes;
  }

  // Chooses the input and the output through the buttons, sets one of the
  // option boxes and runs the job; the box must be off during the run and
  // on again after it, and the run must end with the end message.
  void runWithOption(QCheckBox* box, bool checked, const std::string& input,
                     const std::string& output) {
    dialogs.opens.push_back(input);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    dialogs.saves.push_back(output);
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    box->setChecked(checked);
    bool disabledDuringRun = false;
    dialogs.onMessage = [&](const std::string&) { disabledDuringRun = !box->isEnabled(); };
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    dialogs.onMessage = nullptr;
    EXPECT_TRUE(disabledDuringRun);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(dialogs.messages.back(), "Zakończono wygładzanie");
  }

  TempDir dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<TForm1> form;
};

// An option box where new options go: a child of the panel, below `above`
// and above the start button, inside the panel, clear of every other
// visible control of the panel and wide enough for its text.
inline void ExpectOptionBoxInFreeStrip(const TForm1& form, const QCheckBox& box,
                                       const QWidget& above) {
  SCOPED_TRACE(box.objectName().toStdString());
  EXPECT_EQ(box.parentWidget(), static_cast<QWidget*>(form.Panel1));
  const QRect place = box.geometry();
  EXPECT_GT(place.top(), above.geometry().bottom());
  EXPECT_LT(place.bottom(), form.Button2->geometry().top());
  EXPECT_TRUE(form.Panel1->rect().contains(place));
  for (QWidget* other :
       form.Panel1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (other != &box && other->isVisible()) {
      SCOPED_TRACE(other->objectName().toStdString());
      EXPECT_FALSE(other->geometry().intersects(place));
    }
  }
  EXPECT_LE(box.sizeHint().width(), place.width());
}

inline FixtureLayer LineFixture() {
  FixtureLayer layer;
  layer.shapeType = 3;
  layer.fields = {{"NAZWA", 'C', 12, 0}, {"NUMER", 'N', 6, 0}};
  layer.records = {
      {{{{0, 0}, {40, 30}, {80, 0}, {120, 30}}}, {"droga1", "1"}},
      {{{{0, 60}, {60, 100}, {120, 60}}, {{0, 90}, {30, 120}, {60, 90}}}, {"droga2", "2"}},
      {{{{10, 10}, {110, 110}}}, {"droga3", "3"}},
  };
  return layer;
}

// A square 0..100 with a square hole 40..60, and a second square beside it.
inline FixtureLayer PolygonFixture() {
  FixtureLayer layer;
  layer.shapeType = 5;
  layer.fields = {{"NAZWA", 'C', 12, 0}};
  layer.records = {
      {{Square(0, 0, 100, true), Square(40, 40, 20, false)}, {"dzialka1"}},
      {{Square(120, 0, 50, true)}, {"dzialka2"}},
  };
  return layer;
}

inline FixtureLayer PointFixture() {
  FixtureLayer layer;
  layer.shapeType = 1;
  layer.fields = {{"NAZWA", 'C', 12, 0}};
  layer.records = {FixtureRecord{Parts{Ring{{5, 5}}}, {"punkt1"}},
                   FixtureRecord{Parts{Ring{{15, 25}}}, {"punkt2"}}};
  return layer;
}

// Many long zigzag lines: enough work for the job to pump events many times.
inline FixtureLayer LongLinesFixture(int lines, int verticesPerLine) {
  FixtureLayer layer;
  layer.shapeType = 3;
  layer.fields = {{"NUMER", 'N', 6, 0}};
  for (int l = 0; l < lines; ++l) {
    Ring ring;
    for (int v = 0; v < verticesPerLine; ++v) {
      ring.emplace_back(v * 0.1, l * 3.0 + (v % 2));
    }
    layer.records.push_back({{ring}, {std::to_string(l)}});
  }
  return layer;
}

inline int CountPixels(const QImage& image, const std::function<bool(QColor)>& match) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      n += match(image.pixelColor(x, y)) ? 1 : 0;
    }
  }
  return n;
}

inline bool IsResultBlue(QColor c) {
  return c.blue() > 150 && c.red() < 90 && c.green() < 90;
}

// Screenshots go where ctest says, else into the build folder.
inline std::filesystem::path ArtefactDir() {
  const QByteArray env = qgetenv("CURVISTA_ARTEFACTS");
  std::filesystem::path dir = env.isEmpty()
                                  ? std::filesystem::path(CURVISTA_BINARY_DIR) / "artefacts"
                                  : std::filesystem::path(env.toStdString());
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace curvista::testing
