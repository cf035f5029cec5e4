#include "TGIS_ViewerWnd.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <exception>

#include "MapHitTest.h"
#include "MapPainter.h"

namespace curvista {

namespace {

// A little white around the layers after a zoom to the full extent.
constexpr int fullExtentMargin = 10;
// Wheel bursts are redrawn once they pause for this long.
constexpr int settleMs = 150;
// One wheel notch.
constexpr double wheelStep = 1.25;
// A zoom-mode click (or a band smaller than this) zooms in about the point.
constexpr int minBandPixels = 4;
// A select-mode click hits lines and outlines this close to it.
constexpr double selectTolerancePixels = 3.0;

}  // namespace

TGIS_ViewerWnd::TGIS_ViewerWnd(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  SetInterruptByEsc(true);
  settleTimer_.setSingleShot(true);
  settleTimer_.setInterval(settleMs);
  connect(&settleTimer_, &QTimer::timeout, this, &TGIS_ViewerWnd::requestRender);
}

void TGIS_ViewerWnd::SetMode(TGIS_ViewerMode mode) {
  mode_ = mode;
  dragging_ = false;
  banding_ = false;
  switch (mode) {
    case TGIS_ViewerMode::Drag:
      setCursor(Qt::OpenHandCursor);
      break;
    case TGIS_ViewerMode::Zoom:
      setCursor(Qt::CrossCursor);
      break;
    default:
      unsetCursor();
      break;
  }
}

void TGIS_ViewerWnd::SetZoom(double zoom) {
  if (!(zoom > 0.0) || !std::isfinite(zoom)) {
    return;
  }
  transform_.SetViewSize(size());
  transform_.SetScale(zoom);
  requestRender();
}

void TGIS_ViewerWnd::ZoomBy(double factor, QPoint pixel) {
  transform_.ZoomAt(QPointF(pixel), factor);
  stale_ = true;
  QWidget::update();
  settleTimer_.start();
}

void TGIS_ViewerWnd::PanBy(QPoint offset) {
  transform_.PanPixels(QPointF(offset));
  stale_ = true;
  QWidget::update();
}

void TGIS_ViewerWnd::Update() {
  requestRender();
}

void TGIS_ViewerWnd::FullExtentZoom() {
  fitFullExtent();
  requestRender();
}

void TGIS_ViewerWnd::ZoomToFullExtent() {
  fitFullExtent();
  requestRender();
}

void TGIS_ViewerWnd::fitFullExtent() {
  transform_.SetViewSize(size());
  transform_.Fit(FullExtent(), fullExtentMargin);
}

void TGIS_ViewerWnd::SetLayersLocked(bool locked) {
  locked_ = locked;
  if (!locked) {
    RenderIfStale();
  }
}

void TGIS_ViewerWnd::RenderIfStale() {
  if (stale_) {
    render();
  }
}

void TGIS_ViewerWnd::requestRender() {
  stale_ = true;
  if (locked_) {
    QWidget::update();
    return;
  }
  render();
}

void TGIS_ViewerWnd::render() {
  const auto started = std::chrono::steady_clock::now();
  transform_.SetViewSize(size());
  if (!transform_.IsValid() && !IsEmpty()) {
    fitFullExtent();
  }
  QImage picture(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::white);
  renderError_.clear();
  {
    QPainter painter(&picture);
    for (const auto& layer : Items()) {
      try {
        MapPainter::DrawLayer(painter, transform_, *layer, layer->Params());
      } catch (const std::exception& e) {
        // A shape that cannot be read (a damaged file) ends this layer's
        // drawing; the rest of the picture is still worth showing.
        renderError_ = e.what();
      }
    }
    for (const auto& layer : Items()) {
      if (layer.get() != selectedLayer_) continue;
      try {
        MapPainter::DrawSelection(painter, transform_, *layer, selectedUid_);
      } catch (const std::exception& e) {
        renderError_ = e.what();
      }
    }
  }
  cache_ = std::move(picture);
  cacheTransform_ = transform_;
  stale_ = false;
  lastRenderMs_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  QWidget::update();
}

void TGIS_ViewerWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (!cache_.isNull() && cacheTransform_.IsValid() && transform_.IsValid()) {
    // Map the cached picture onto the current view: both are a scale and a
    // shift of the same map, so one rectangle says where it lands.
    const double ratio = transform_.Scale() / cacheTransform_.Scale();
    const QPointF origin = transform_.ToScreen(cacheTransform_.ToMap(QPointF(0, 0)));
    const QRectF target(origin, QSizeF(cache_.width() * ratio, cache_.height() * ratio));
    painter.drawImage(target, cache_);
  } else if (!cache_.isNull()) {
    painter.drawImage(0, 0, cache_);
  }
  if (banding_) {
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band_.normalized());
  }
  if (IsBusy()) {
    const QRect strip(0, height() - 20, width(), 20);
    painter.fillRect(strip, QColor(240, 240, 240));
    if (BusyTotal() > 0) {
      const double share = std::clamp(
          static_cast<double>(BusyPosition()) / static_cast<double>(BusyTotal()), 0.0, 1.0);
      painter.fillRect(
          QRect(strip.left(), strip.top(), static_cast<int>(strip.width() * share), strip.height()),
          QColor(120, 170, 240));
    }
    painter.setPen(Qt::black);
    painter.drawText(strip.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(BusyTextInPolish(BusyText())));
  }
}

void TGIS_ViewerWnd::resizeEvent(QResizeEvent*) {
  const bool first = !transform_.IsValid();
  transform_.SetViewSize(size());
  if (first && !IsEmpty()) {
    fitFullExtent();
  }
  requestRender();
}

void TGIS_ViewerWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  if (mode_ == TGIS_ViewerMode::Drag) {
    dragging_ = true;
    dragLast_ = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
  } else if (mode_ == TGIS_ViewerMode::Zoom) {
    banding_ = true;
    band_ = QRect(event->position().toPoint(), QSize(0, 0));
  } else {
    selecting_ = true;
    selectPress_ = event->position().toPoint();
  }
}

void TGIS_ViewerWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (dragging_) {
    // Only the cached picture moves while dragging; the layers are drawn
    // again when the button is released.
    PanBy(pos - dragLast_);
    dragLast_ = pos;
  } else if (banding_) {
    band_.setBottomRight(pos);
    QWidget::update();
  }
}

void TGIS_ViewerWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  const QPoint pos = event->position().toPoint();
  if (selecting_) {
    selecting_ = false;
    // A press and release in one place is a click; a drag selects nothing.
    if ((pos - selectPress_).manhattanLength() < minBandPixels) {
      SelectAt(pos);
    }
  } else if (dragging_) {
    dragging_ = false;
    PanBy(pos - dragLast_);
    setCursor(Qt::OpenHandCursor);
    requestRender();
  } else if (banding_) {
    banding_ = false;
    band_.setBottomRight(pos);
    const QRect band = band_.normalized();
    if (!transform_.IsValid()) {
      QWidget::update();
      return;
    }
    if (band.width() < minBandPixels || band.height() < minBandPixels) {
      transform_.ZoomAt(QPointF(pos), 2.0);
    } else {
      const GeoPoint a = transform_.ToMap(QPointF(band.topLeft()));
      const GeoPoint b = transform_.ToMap(QPointF(band.bottomRight()));
      transform_.Fit(
          GeoExtent{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)},
          0);
    }
    requestRender();
  }
}

void TGIS_ViewerWnd::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0 || !transform_.IsValid()) {
    return;
  }
  ZoomBy(std::pow(wheelStep, delta / 120.0), event->position().toPoint());
  event->accept();
}

void TGIS_ViewerWnd::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && IsBusy()) {
    InterruptBusy();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TGIS_ViewerWnd::SelectAt(QPoint pixel) {
  if (locked_ || !transform_.IsValid()) {
    return false;
  }
  const GeoPoint at = transform_.ToMap(QPointF(pixel));
  const double tolerance = selectTolerancePixels / transform_.Scale();
  const TGIS_LayerVector* layerHit = nullptr;
  int32_t uidHit = 0;
  // Topmost first: the layer added last is drawn over the others.
  const auto& layers = Items();
  for (auto it = layers.rbegin(); it != layers.rend() && uidHit == 0; ++it) {
    try {
      uidHit = MapHitTest::FindShapeAt(**it, at, tolerance);
    } catch (const std::exception& e) {
      // A damaged file cannot be searched; the layers below still can.
      renderError_ = e.what();
      continue;
    }
    if (uidHit != 0) {
      layerHit = it->get();
    }
  }
  if (layerHit != selectedLayer_ || uidHit != selectedUid_) {
    selectedLayer_ = layerHit;
    selectedUid_ = uidHit;
    requestRender();
  }
  return true;
}

void TGIS_ViewerWnd::ClearSelection() {
  if (selectedLayer_ == nullptr) {
    return;
  }
  selectedLayer_ = nullptr;
  selectedUid_ = 0;
  requestRender();
}

void TGIS_ViewerWnd::LayerDeleted(const TGIS_LayerVector& layer) {
  if (&layer == selectedLayer_) {
    // Not drawn again here: the caller redraws once its change is complete.
    selectedLayer_ = nullptr;
    selectedUid_ = 0;
    stale_ = true;
  }
}

void TGIS_ViewerWnd::BusyChanged(BusyStep step) {
  if (step == BusyStep::Began) {
    emit busyStarted(QString::fromStdString(BusyTextInPolish(BusyText())));
  }
  if (step == BusyStep::Ended) {
    emit busyEnded();
  }
  QWidget::update();
  // Serve what is pending right away, so the progress strip shows and an
  // Esc pressed at the start of the write is seen by the first report.
  if (step != BusyStep::Ended && busyPump_) {
    busyPump_();
  }
}

}  // namespace curvista
