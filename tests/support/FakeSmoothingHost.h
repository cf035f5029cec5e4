#pragma once
// A host for driving linie and poligony on in-memory layers: it holds both
// layers and the settings of the call, and records what the procedures
// asked of the window and what they reported per shape.

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "GisWKT.h"
#include "ShapeFinished.h"
#include "SmoothingHost.h"
#include "SmoothingResult.h"
#include "SmoothingSettings.h"
#include "TGIS_LayerVector.h"
#include "linie.h"
#include "poligony.h"

namespace curvista {

class FakeSmoothingHost : public SmoothingHost {
 public:
  // The text path by default: the reference every other way must equal.
  explicit FakeSmoothingHost(int degree, const std::atomic<bool>* pending = nullptr)
      : SmoothingHost(pending) {
    settings.Degree = degree;
    settings.ReadBack = ReadBackPath::Text;
  }

  void ProcessMessages() override { ++messageCalls; }
  void ShowMessage(const std::string& text) override { shownMessages.push_back(text); }
  void GaugeSetup(int min, int max, int position) override {
    gaugeMin = min;
    gaugeMax = max;
    gaugePosition = position;
  }
  void GaugeAdvance() override { ++gaugePosition; }
  void UpdateView() override {
    ++viewUpdates;
    liveOutputAtUpdate = liveShapes(output).size();
  }

  // linie / poligony from `from` (the host's own input by default) into
  // the host's output with the host's settings.
  SmoothingResult Lines() { return Lines(input); }
  SmoothingResult Lines(TGIS_LayerVector& from) {
    return linie(from, output, settings, *this, recorder());
  }
  SmoothingResult Polygons() { return Polygons(input); }
  SmoothingResult Polygons(TGIS_LayerVector& from) {
    return poligony(from, output, settings, *this, recorder());
  }
  // The same on the pool, with the direct read-back.
  SmoothingResult LinesPooled(int threads) { return pooled(threads).Lines(); }
  SmoothingResult PolygonsPooled(int threads) { return pooled(threads).Polygons(); }
  // Shared boundaries or junctions kept (settings.Coverage).
  SmoothingResult LineCoverage(int threads) { return coverage(threads).Lines(); }
  SmoothingResult PolygonCoverage(int threads) { return coverage(threads).Polygons(); }

  // Adds the shape of the text to the input layer.
  void addInput(const std::string& wkt) {
    const auto shape = CreateShapeFromWKT(wkt);
    if (shape == nullptr) {
      throw std::invalid_argument("fixture text not readable: " + wkt);
    }
    input.AddShape(shape.get(), false);
  }

  static std::vector<const TGIS_Shape*> liveShapes(const TGIS_LayerVector& layer) {
    std::vector<const TGIS_Shape*> live;
    for (const auto& shape : layer.InMemoryShapes()) {
      if (!shape->IsDeleted()) {
        live.push_back(shape.get());
      }
    }
    return live;
  }

  SmoothingSettings settings;
  TGIS_LayerVector input;
  TGIS_LayerVector output;
  long messageCalls = 0;
  int ringsRepaired = 0;
  int linesRepaired = 0;
  // Per finished input uid, in the order heard: the uid, and the output's
  // uid of its shape (0: none).
  std::vector<std::pair<int32_t, int32_t>> finished;
  int ringsDropped = 0;
  // What the event carried for each finished uid, in the order heard.
  std::vector<PolygonRepairResult> repairs;
  std::vector<std::string> shownMessages;
  int gaugeMin = -1;
  int gaugeMax = -1;
  int gaugePosition = -1;
  int viewUpdates = 0;
  std::size_t liveOutputAtUpdate = 0;

 private:
  FakeSmoothingHost& pooled(int threads) {
    settings.Threads = threads;
    settings.ReadBack = ReadBackPath::Direct;
    return *this;
  }
  FakeSmoothingHost& coverage(int threads) {
    settings.Threads = threads;
    settings.Coverage = true;
    return *this;
  }
  ShapeFinished recorder() {
    return [this](int32_t uid, const TGIS_Shape* result, const PolygonRepairResult& repair) {
      finished.emplace_back(uid, result != nullptr ? result->Uid() : 0);
      ringsRepaired += repair.RingsRepaired;
      linesRepaired += repair.LinesRepaired;
      ringsDropped += repair.RingsDropped;
      repairs.push_back(repair);
    };
  }
};

}  // namespace curvista
