#pragma once
// A host for driving linie and poligony on in-memory layers: it owns both
// layers and records what the procedures asked of the window.

#include <memory>
#include <string>
#include <vector>

#include "GisWKT.h"
#include "SmoothingHost.h"
#include "TGIS_LayerVector.h"

namespace curvista {

class FakeSmoothingHost : public SmoothingHost {
 public:
  explicit FakeSmoothingHost(int degree) : degree_(degree) {}

  TGIS_LayerVector& InputLayer() override { return input; }
  TGIS_LayerVector& OutputLayer() override { return output; }
  int SmoothingDegree() const override { return degree_; }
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
  bool RepairPolygons() const override { return repairPolygons; }
  void PolygonRepaired(const PolygonRepairResult& result) override {
    ringsRepaired += result.RingsRepaired;
  }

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

  TGIS_LayerVector input;
  TGIS_LayerVector output;
  long messageCalls = 0;
  bool repairPolygons = true;
  int ringsRepaired = 0;
  std::vector<std::string> shownMessages;
  int gaugeMin = -1;
  int gaugeMax = -1;
  int gaugePosition = -1;
  int viewUpdates = 0;
  std::size_t liveOutputAtUpdate = 0;

 private:
  int degree_;
};

}  // namespace curvista
