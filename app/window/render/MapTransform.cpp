/*
 * Fits, zooms and pans a view by changing only its centre and scale; the pixel size is read but
 * not altered here. Fit can give a scale to a transform that has none, while zooming and panning
 * do nothing until IsValid holds. The visible extent comes from two opposite view corners put
 * through ToMap.
 */
#include "MapTransform.h"

#include <algorithm>
#include <cmath>

namespace curvista {

GeoExtent MapTransform::VisibleExtent() const {
  if (!IsValid()) {
    return GisNoWorld();
  }
  const GeoPoint topLeft = ToMap(QPointF(0, 0));
  const GeoPoint bottomRight = ToMap(QPointF(size_.width(), size_.height()));
  // Pixel Y grows downwards, so the bottom right corner supplies YMin.
  return GeoExtent{topLeft.X, bottomRight.Y, bottomRight.X, topLeft.Y};
}

void MapTransform::Fit(const GeoExtent& extent, int marginPixels) {
  if (extent.IsEmpty() || !std::isfinite(extent.XMin) || !std::isfinite(extent.XMax) ||
      !std::isfinite(extent.YMin) || !std::isfinite(extent.YMax)) {
    return;
  }
  // Halving before adding keeps two huge bounds from overflowing.
  centre_ = GeoPoint{extent.XMin / 2.0 + extent.XMax / 2.0, extent.YMin / 2.0 + extent.YMax / 2.0};
  const double usableW = std::max(1, size_.width() - 2 * marginPixels);
  const double usableH = std::max(1, size_.height() - 2 * marginPixels);
  const double w = extent.XMax - extent.XMin;
  const double h = extent.YMax - extent.YMin;
  double fitted = 0.0;
  if (w > 0.0 && h > 0.0) {
    // The tighter axis decides: 1000 x 500 usable pixels over 100 x 100 units give min(10, 5) = 5.
    fitted = std::min(usableW / w, usableH / h);
  } else if (w > 0.0) {
    fitted = usableW / w;
  } else if (h > 0.0) {
    fitted = usableH / h;
  }
  if (fitted > 0.0 && std::isfinite(fitted)) {
    scale_ = fitted;
  } else if (scale_ <= 0.0) {
    // Reached when a single point is fitted before any scale was set.
    scale_ = 1.0;
  }
}

void MapTransform::ZoomAt(QPointF pixel, double factor) {
  if (!IsValid() || !(factor > 0.0)) {
    return;
  }
  const GeoPoint anchor = ToMap(pixel);
  scale_ *= factor;
  // Put the anchor back under the same pixel.
  centre_.X = anchor.X - (pixel.x() - size_.width() / 2.0) / scale_;
  centre_.Y = anchor.Y + (pixel.y() - size_.height() / 2.0) / scale_;
}

void MapTransform::PanPixels(QPointF offset) {
  if (!IsValid()) {
    return;
  }
  centre_.X -= offset.x() / scale_;
  centre_.Y += offset.y() / scale_;
}

}  // namespace curvista
