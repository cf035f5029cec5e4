/*
 * Hands layer lists and shapes to a C caller through the function pointers it supplies, each
 * called with its own Context. What a Put call points at belongs to this side and is reused or
 * freed afterwards, so a receiver must copy what it keeps. Exceptions end here as a message
 * through the error callback and a failure return code.
 */
#include "OgrViewEntries.h"

#include <exception>
#include <string>
#include <vector>

#include "OgrViewSource.h"

namespace curvista {

namespace {

// Building a std::string from null is undefined, so null becomes empty; an empty layer name then
// matches only a source with a single layer.
std::string text(const char* value) {
  return value != nullptr ? std::string(value) : std::string();
}

void putError(CurvistaOgrText error, const char* message) {
  error.Put(error.Context, message);
}

}  // namespace

int32_t OgrModuleListLayers(const char* source, CurvistaOgrLayers layers, CurvistaOgrText error) {
  try {
    // The list is complete before the first Put, so a source that fails to read delivers no
    // layers.
    for (const OgrViewLayer& layer : OgrListViewLayers(text(source))) {
      const CurvistaOgrLayerInfo info{layer.Name.c_str(), layer.Kind, layer.Measured ? 1 : 0};
      layers.Put(layers.Context, &info);
    }
    return 1;
  } catch (const std::exception& e) {
    putError(error, e.what());
  } catch (...) {
    putError(error, "nieznany błąd modułu GDAL");
  }
  return 0;
}

int32_t OgrModuleReadLayer(const char* source, const char* layerName, CurvistaOgrShapes shapes,
                           const std::atomic<bool>* stop, CurvistaOgrText error) {
  try {
    std::vector<int32_t> starts;
    std::vector<double> xy;
    const bool whole = OgrReadViewLayer(
        text(source), text(layerName),
        [&](int kind, int32_t features) { shapes.Begin(shapes.Context, kind, features); },
        [&](int32_t uid, const TGIS_Shape& shape) {
          starts.clear();
          xy.clear();
          for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
            // Starts count points, not doubles: parts of 3 and 4 points give starts 0 and 3, with
            // 7 points in 14 doubles.
            starts.push_back(static_cast<int32_t>(xy.size() / 2));
            for (int32_t i = 0; i < shape.GetPartSize(part); ++i) {
              const GeoPoint p = shape.GetPoint(part, i);
              xy.push_back(p.X);
              xy.push_back(p.Y);
            }
          }
          const CurvistaOgrShape out{uid, static_cast<int32_t>(starts.size()), starts.data(),
                                     static_cast<int32_t>(xy.size() / 2), xy.data()};
          shapes.Put(shapes.Context, &out);
        },
        *stop);
    return whole ? CurvistaOgrDone : CurvistaOgrStopped;
  } catch (const std::exception& e) {
    putError(error, e.what());
  } catch (...) {
    putError(error, "nieznany błąd modułu GDAL");
  }
  return CurvistaOgrFailed;
}

}  // namespace curvista
