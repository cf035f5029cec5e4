#pragma once
// Draws the shapes of a vector layer onto a QPainter through a map
// transform: the one drawing code of the map view and of the command line's
// preview picture. Holds no state; the layer and painter stay the caller's.

#include <QColor>

#include "MapTransform.h"
#include "TGIS_Params.h"

class QPainter;

namespace curvista {

class TGIS_LayerVector;

class MapPainter {
 public:
  // 0x00BBGGRR, red in the lowest byte.
  static QColor ToQColor(TGIS_Color color);
  // Widths and marker sizes come in the toolkit's units (about 1/15 of a
  // pixel); anything thinner than a pixel is drawn one pixel wide.
  static double ToPixels(int32_t units);

  // Draws every visible shape of the layer in uid order with `params`
  // (a shape's own parameters win). Reads the layer through its iteration,
  // so the caller must not be in the middle of using a shape the layer
  // served. Vertices closer than half a pixel to the last drawn one are
  // skipped, so the cost follows the picture, not the vertex count.
  static void DrawLayer(QPainter& painter, const MapTransform& transform, TGIS_LayerVector& layer,
                        const TGIS_Params& params);

  // How the view shows a selected shape: in one colour, areas filled (not
  // only outlined), opaque, lines and outlines this wide.
  static constexpr TGIS_Color SelectionColor = 0x0000FF;  // red
  static constexpr int32_t SelectionWidth = 100;
  // Draws the layer's shape `uid` as selected, over whatever is drawn;
  // nothing when there is no such visible shape. Reads the shape by uid, so
  // the same care applies as for DrawLayer.
  static void DrawSelection(QPainter& painter, const MapTransform& transform,
                            TGIS_LayerVector& layer, int32_t uid);
};

}  // namespace curvista
