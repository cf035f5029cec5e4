#pragma once
// The map view: a widget over the non-visual viewer that draws its layers
// into a cached picture and lets the user pan and zoom it. Owns the picture
// cache; the layers belong to the viewer it derives from.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "MapTransform.h"
#include "TGIS_Viewer.h"

namespace curvista {

enum class TGIS_ViewerMode { Select = 0, Drag = 1, Zoom = 2 };

class TGIS_ViewerWnd : public QWidget, public TGIS_Viewer {
  Q_OBJECT

 public:
  explicit TGIS_ViewerWnd(QWidget* parent = nullptr);

  TGIS_ViewerMode Mode() const { return mode_; }
  void SetMode(TGIS_ViewerMode mode);

  // Pixels per map unit. Writing it scales the view about its centre, so
  // doubling and then halving gives the factor back exactly.
  double Zoom() const { return transform_.Scale(); }
  void SetZoom(double zoom);
  // Scales by `factor` keeping the map point under `pixel` in place.
  void ZoomBy(double factor, QPoint pixel);
  void PanBy(QPoint offset);
  const MapTransform& Transform() const { return transform_; }

  // Redraws the cached picture from the layers and repaints.
  void Update() override;
  // Fits the union of all layer extents into the view and redraws. While
  // the layers are locked (a job runs) both only mark the picture stale:
  // it is drawn once, where the job holds no shape or at the unlock, and
  // not twice for an Update followed by a zoom. User commands go through
  // ZoomToFullExtent, which waits while the layers are locked too.
  void FullExtentZoom() override;
  void ZoomToFullExtent();

  // While locked the layers are not read: a job is in the middle of using a
  // shape one of them served. Pan and zoom then only move the cached
  // picture, and the redraw waits for RenderIfStale at a point where the
  // job holds no shape (or for Update, or for the unlock).
  void SetLayersLocked(bool locked);
  bool LayersLocked() const { return locked_; }
  void RenderIfStale();
  bool IsStale() const { return stale_; }

  // Called while a long write reports progress, so the window keeps
  // serving events (Esc, repaints); the owner supplies its pump.
  void SetBusyPump(std::function<void()> pump) { busyPump_ = std::move(pump); }

  // Select mode: a click selects the shape under it in the topmost layer
  // that has one (see SelectAt); the selection is drawn over the layers.
  // Selects the shape under `pixel`, or nothing when there is none there.
  // Returns false, changing nothing, while the layers are locked.
  bool SelectAt(QPoint pixel);
  void ClearSelection();
  // The selected shape's layer (null when none) and uid.
  const TGIS_LayerVector* SelectedLayer() const { return selectedLayer_; }
  int32_t SelectedUid() const { return selectedUid_; }

  // The picture as last drawn from the layers, and how long that took.
  const QImage& CachedPicture() const { return cache_; }
  double LastRenderMs() const { return lastRenderMs_; }
  // The text of an error that stopped the last redraw (a damaged file), or empty.
  const std::string& LastRenderError() const { return renderError_; }

 signals:
  void busyStarted(const QString& text);
  // A write has ended (its files renamed, or left as they were).
  void busyEnded();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  void BusyChanged(BusyStep step) override;
  void LayerDeleted(const TGIS_LayerVector& layer) override;

 private:
  void render();
  void requestRender();
  void fitFullExtent();

  MapTransform transform_;
  // The transform the cached picture was drawn with; painting maps it onto
  // the current one, so a pan or zoom shows at once and redraws later.
  MapTransform cacheTransform_;
  QImage cache_;
  bool stale_ = true;
  bool locked_ = false;
  double lastRenderMs_ = 0.0;
  std::string renderError_;
  QTimer settleTimer_;

  TGIS_ViewerMode mode_ = TGIS_ViewerMode::Select;
  bool dragging_ = false;
  QPoint dragLast_;
  bool banding_ = false;
  QRect band_;
  bool selecting_ = false;
  QPoint selectPress_;
  const TGIS_LayerVector* selectedLayer_ = nullptr;
  int32_t selectedUid_ = 0;

  std::function<void()> busyPump_;
};

}  // namespace curvista
