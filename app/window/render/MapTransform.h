#pragma once
// The mapping between map coordinates and the pixels of a view: a centre in
// map units, a scale in pixels per map unit and the view's pixel size. Map Y
// grows upwards, pixel Y downwards. A plain value; it owns nothing.

#include <QPointF>
#include <QSize>

#include "GisTypes.h"

namespace curvista {

class MapTransform {
 public:
  MapTransform() = default;
  MapTransform(QSize viewSize, GeoPoint centre, double scale)
      : size_(viewSize), centre_(centre), scale_(scale) {}

  QSize ViewSize() const { return size_; }
  void SetViewSize(QSize size) { size_ = size; }
  GeoPoint Centre() const { return centre_; }
  void SetCentre(GeoPoint centre) { centre_ = centre; }
  // Pixels per map unit; 0 until the view was fitted to something.
  double Scale() const { return scale_; }
  // Changes the scale about the centre of the view.
  void SetScale(double scale) { scale_ = scale; }
  bool IsValid() const { return scale_ > 0.0 && size_.width() > 0 && size_.height() > 0; }

  QPointF ToScreen(GeoPoint p) const {
    return QPointF((p.X - centre_.X) * scale_ + size_.width() / 2.0,
                   (centre_.Y - p.Y) * scale_ + size_.height() / 2.0);
  }
  GeoPoint ToMap(QPointF pixel) const {
    return GeoPoint{centre_.X + (pixel.x() - size_.width() / 2.0) / scale_,
                    centre_.Y - (pixel.y() - size_.height() / 2.0) / scale_};
  }
  GeoExtent VisibleExtent() const;

  // Centres the extent and picks the largest scale that shows all of it
  // inside the view less `marginPixels` on every side. An empty extent
  // leaves the transform unchanged; a single point keeps the scale.
  void Fit(const GeoExtent& extent, int marginPixels);
  // Scales by `factor` keeping the map point under `pixel` where it is.
  void ZoomAt(QPointF pixel, double factor);
  // Moves the picture by the pixel offset (the map follows the mouse).
  void PanPixels(QPointF offset);

 private:
  QSize size_;
  GeoPoint centre_;
  double scale_ = 0.0;
};

}  // namespace curvista
