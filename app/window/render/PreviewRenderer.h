#pragma once
// Renders an input layer in grey and its smoothed result in blue into a PNG
// picture, with the map view's drawing code, for looking at a result
// without a GIS. Needs no display: it paints into a QImage.

#include <string>

namespace curvista {

class TGIS_LayerVector;

class PreviewRenderer {
 public:
  // Writes `path` (PNG) `width` pixels wide, high enough to keep the
  // layers' proportions. `output` may be null (input only). Throws
  // std::runtime_error when the picture cannot be written.
  static void Save(TGIS_LayerVector& input, TGIS_LayerVector* output, const std::string& path,
                   int width = 1200);
};

}  // namespace curvista
