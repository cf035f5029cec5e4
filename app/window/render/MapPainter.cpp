/*
 * Draws the visible shapes of a layer, or one selected shape, through a QPainter in pixel
 * coordinates. Both entry points end in drawShape, which sets the pen and brush for the shape's
 * type and passes its parts to the line, ring or marker helper. Lines and rings are thinned and
 * clipped after the transform and before Qt sees them. One point buffer and one path serve shape
 * after shape, so the code that fills them clears them first.
 */
#include "MapPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "TGIS_LayerVector.h"
#include "TGIS_Shape.h"

namespace curvista {

namespace {

// The raster engine misbehaves on coordinates far outside the picture (deep
// zoom), so geometry is clipped to the picture grown by this margin.
constexpr double guardPixels = 256.0;
// Closer than this to the last kept vertex, a vertex cannot change the picture.
constexpr double minStepPixels = 0.5;

// Bounds in pixels, edges included: a vertex exactly on the border counts as inside and needs no
// clipping.
struct GuardRect {
  double x0, y0, x1, y1;
  bool contains(QPointF p) const {
    return p.x() >= x0 && p.x() <= x1 && p.y() >= y0 && p.y() <= y1;
  }
};

// Liang-Barsky: clips the segment a-b to the rectangle; false when nothing is left.
bool clipSegment(const GuardRect& r, QPointF& a, QPointF& b) {
  // t0 and t1 bound the stretch of a-b still inside. A negative p means the segment enters across
  // that edge and can raise t0; a positive one means it leaves and can lower t1. With x from 0 to
  // 100, a segment from (-50,10) to (150,10) gets t0 = 0.25 and t1 = 0.75, so it becomes
  // (0,10)-(100,10).
  double t0 = 0.0;
  double t1 = 1.0;
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x() - r.x0, r.x1 - a.x(), a.y() - r.y0, r.y1 - a.y()};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge: there is no crossing to divide for, and the segment is either wholly
    // on the wrong side or not limited by this edge.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) {
        return false;
      }
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) {
      return false;
    }
  }
  // Both new ends are computed from the old start, which must be copied before a is overwritten.
  const QPointF start = a;
  a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
  b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
  return true;
}

// Sutherland-Hodgman against one edge of the rectangle; used for rings that
// reach beyond the guard, so that the fill stays right.
void clipRingEdge(const QPolygonF& in, QPolygonF& out, int edge, const GuardRect& r) {
  out.clear();
  if (in.isEmpty()) {
    return;
  }
  auto inside = [&](QPointF p) {
    switch (edge) {
      case 0:
        return p.x() >= r.x0;
      case 1:
        return p.x() <= r.x1;
      case 2:
        return p.y() >= r.y0;
      default:
        return p.y() <= r.y1;
    }
  };
  // Called only for two points on different sides of the edge, so the divisor cannot be zero.
  auto cross = [&](QPointF a, QPointF b) {
    double t = 0.0;
    switch (edge) {
      case 0:
        t = (r.x0 - a.x()) / (b.x() - a.x());
        break;
      case 1:
        t = (r.x1 - a.x()) / (b.x() - a.x());
        break;
      case 2:
        t = (r.y0 - a.y()) / (b.y() - a.y());
        break;
      default:
        t = (r.y1 - a.y()) / (b.y() - a.y());
        break;
    }
    return QPointF(a.x() + t * (b.x() - a.x()), a.y() + t * (b.y() - a.y()));
  };
  // Starting from the last vertex makes the closing edge the first one examined, so the ring need
  // not repeat its first point.
  QPointF prev = in.constLast();
  for (const QPointF& cur : in) {
    const bool curIn = inside(cur);
    // The crossing goes in before the vertex itself, which keeps the output in ring order when the
    // outline comes back inside.
    if (curIn != inside(prev)) {
      out.append(cross(prev, cur));
    }
    if (curIn) {
      out.append(cur);
    }
    prev = cur;
  }
}

QPolygonF clipRing(const QPolygonF& ring, const GuardRect& r) {
  QPolygonF a = ring;
  QPolygonF b;
  // Each pass clips what the previous one left, and the swap puts the newest result in a. A ring
  // entirely beyond one edge comes out empty.
  for (int edge = 0; edge < 4; ++edge) {
    clipRingEdge(a, b, edge, r);
    a.swap(b);
  }
  return a;
}

// Measures each axis separately, and an empty run has no near vertex, so a first vertex is kept.
bool nearLast(const QPolygonF& run, QPointF p) {
  if (run.isEmpty()) {
    return false;
  }
  const QPointF& last = run.constLast();
  return std::abs(p.x() - last.x()) < minStepPixels && std::abs(p.y() - last.y()) < minStepPixels;
}

// One part of a line, thinned and clipped, drawn as one or more polylines.
void drawLinePart(QPainter& painter, const MapTransform& transform, const TGIS_Shape& shape,
                  int32_t part, const GuardRect& guard, QPolygonF& run) {
  const int32_t count = shape.GetPartSize(part);
  if (count <= 0) {
    return;
  }
  run.clear();
  // Ends the current polyline; a run with a single point has no segment and is dropped.
  auto flush = [&] {
    if (run.size() >= 2) {
      painter.drawPolyline(run);
    }
    run.clear();
  };
  // The last vertex kept; skipped vertices lie within half a pixel of it.
  QPointF kept = transform.ToScreen(shape.GetPoint(part, 0));
  for (int32_t i = 1; i < count; ++i) {
    const QPointF cur = transform.ToScreen(shape.GetPoint(part, i));
    // The comparison is with the last kept vertex, not the previous one, so small steps add up: at
    // 0.2 pixels each, the first two are skipped and the third, 0.6 away, is kept. The final
    // vertex is exempt, so the line still reaches its end.
    if (i + 1 < count && std::abs(cur.x() - kept.x()) < minStepPixels &&
        std::abs(cur.y() - kept.y()) < minStepPixels) {
      continue;
    }
    QPointF a = kept;
    QPointF b = cur;
    if (guard.contains(a) && guard.contains(b)) {
      if (run.isEmpty()) {
        run.append(a);
      }
      run.append(b);
    } else if (clipSegment(guard, a, b)) {
      // When the segment carries on from the run, a is still its last point. Otherwise the line
      // has re-entered the guard, and joining the two would draw a stroke that is not in the data.
      if (run.isEmpty() || a != run.constLast()) {
        flush();
        run.append(a);
      }
      run.append(b);
      // A moved end means the line leaves the guard here, so the run stops at the border.
      if (b != cur) {
        flush();
      }
    } else {
      flush();
    }
    // Takes the unclipped vertex, even after a segment that was dropped, so the next segment keeps
    // its true direction.
    kept = cur;
  }
  flush();
}

// Adds one ring to the path shared by all parts of the shape; holes appear only because the
// odd-even fill sees every ring together.
void appendRing(QPainterPath& path, const MapTransform& transform, const TGIS_Shape& shape,
                int32_t part, const GuardRect& guard, QPolygonF& ring) {
  const int32_t count = shape.GetPartSize(part);
  if (count <= 0) {
    return;
  }
  ring.clear();
  bool beyondGuard = false;
  for (int32_t i = 0; i < count; ++i) {
    const QPointF p = transform.ToScreen(shape.GetPoint(part, i));
    if (i + 1 < count && nearLast(ring, p)) {
      continue;
    }
    beyondGuard = beyondGuard || !guard.contains(p);
    ring.append(p);
  }
  // The guard is convex, so a ring with all its vertices inside cannot cross it and skips the
  // clipping.
  if (beyondGuard) {
    ring = clipRing(ring, guard);
  }
  if (ring.size() >= 2) {
    path.addPolygon(ring);
    path.closeSubpath();
  }
}

void drawMarkers(QPainter& painter, const MapTransform& transform, const TGIS_Shape& shape,
                 const TGIS_ParamsMarker& marker, const GuardRect& guard) {
  // Half the marker's width, never under 2 pixels: a Size of 120 is 8 pixels and gives 4, while 45
  // would give 1.5 and is raised to 2.
  const double half = std::max(2.0, MapPainter::ToPixels(marker.Size) / 2.0);
  // At least one pass is made, and a Point counts as one vertex without its part size being asked
  // for.
  for (int32_t part = 0; part < std::max<int32_t>(1, shape.GetNumParts()); ++part) {
    const int32_t count = shape.Type() == ShapeType::Point ? 1 : shape.GetPartSize(part);
    for (int32_t i = 0; i < count; ++i) {
      const QPointF p = transform.ToScreen(shape.GetPoint(part, i));
      // A marker is drawn whole or not at all, judged by its centre; the guard's margin lets one
      // centred just outside the picture still show its edge.
      if (!guard.contains(p)) {
        continue;
      }
      switch (marker.Style) {
        case TGIS_MarkerStyle::Cross:
          painter.drawLine(QPointF(p.x() - half, p.y()), QPointF(p.x() + half, p.y()));
          painter.drawLine(QPointF(p.x(), p.y() - half), QPointF(p.x(), p.y() + half));
          break;
        case TGIS_MarkerStyle::DiagCross:
          painter.drawLine(QPointF(p.x() - half, p.y() - half),
                           QPointF(p.x() + half, p.y() + half));
          painter.drawLine(QPointF(p.x() - half, p.y() + half),
                           QPointF(p.x() + half, p.y() - half));
          break;
        case TGIS_MarkerStyle::Circle:
          painter.drawEllipse(p, half, half);
          break;
        default:
          painter.drawRect(QRectF(p.x() - half, p.y() - half, 2 * half, 2 * half));
          break;
      }
    }
  }
}

// A view of 800 by 600 gives a guard from (-256,-256) to (1056,856).
GuardRect guardFor(const MapTransform& transform) {
  const QSize size = transform.ViewSize();
  return GuardRect{-guardPixels, -guardPixels, size.width() + guardPixels,
                   size.height() + guardPixels};
}

// One shape with the given parameters; scratch and path are reused buffers.
void drawShape(QPainter& painter, const MapTransform& transform, const TGIS_Shape& shape,
               const TGIS_Params& p, const GuardRect& guard, QPolygonF& scratch,
               QPainterPath& path) {
  switch (shape.Type()) {
    case ShapeType::Arc: {
      painter.setPen(QPen(MapPainter::ToQColor(p.Line.Color), MapPainter::ToPixels(p.Line.Width),
                          Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.setBrush(Qt::NoBrush);
      for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
        drawLinePart(painter, transform, shape, part, guard, scratch);
      }
      break;
    }
    case ShapeType::Polygon: {
      path.clear();
      path.setFillRule(Qt::OddEvenFill);
      for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
        appendRing(path, transform, shape, part, guard, scratch);
      }
      // Empty when no ring left at least two points, for instance after clipping.
      if (path.isEmpty()) {
        break;
      }
      painter.setPen(QPen(MapPainter::ToQColor(p.Area.OutlineColor),
                          MapPainter::ToPixels(p.Area.OutlineWidth), Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
      // Transparent leaves just the outline; the other patterns are all painted as a plain solid
      // fill.
      if (p.Area.Pattern == TGIS_BrushStyle::Transparent) {
        painter.setBrush(Qt::NoBrush);
      } else {
        painter.setBrush(MapPainter::ToQColor(p.Area.Color));
      }
      painter.drawPath(path);
      break;
    }
    case ShapeType::Point:
    case ShapeType::MultiPoint:
      painter.setPen(QPen(MapPainter::ToQColor(p.Marker.Color), 1.0));
      painter.setBrush(Qt::NoBrush);
      drawMarkers(painter, transform, shape, p.Marker, guard);
      break;
    default:
      break;
  }
}

}  // namespace

// Red sits in the lowest byte and blue in the third, the reverse of Qt's own packed order:
// 0x0000FF is red, 0xFF0000 blue.
QColor MapPainter::ToQColor(TGIS_Color color) {
  return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                static_cast<int>((color >> 16) & 0xFFu));
}

// Fifteen units make one pixel, with a floor of one pixel: 30 gives 2.0, and 5 or 0 gives 1.0.
double MapPainter::ToPixels(int32_t units) {
  return std::max(1.0, units / 15.0);
}

void MapPainter::DrawLayer(QPainter& painter, const MapTransform& transform,
                           TGIS_LayerVector& layer, const TGIS_Params& params) {
  if (!transform.IsValid()) {
    return;
  }
  const GuardRect guard = guardFor(transform);
  QPolygonF scratch;
  scratch.reserve(4096);
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);

  // Restores the caller's pen and brush also when reading the layer throws.
  struct SavedState {
    QPainter& p;
    explicit SavedState(QPainter& painter) : p(painter) { p.save(); }
    ~SavedState() { p.restore(); }
  } saved(painter);
  for (layer.MoveFirst(transform.VisibleExtent(), {}, ShapeType::Unknown, true); !layer.Eof();
       layer.MoveNext()) {
    const TGIS_Shape* shape = layer.CurrentShape();
    if (!shape || shape->IsEmpty() || shape->IsDeleted() || shape->IsHidden()) {
      continue;
    }
    // A shape's own parameters, when it has them, replace the layer's entirely; the two are not
    // merged.
    drawShape(painter, transform, *shape, shape->Params() ? *shape->Params() : params, guard,
              scratch, path);
  }
}

void MapPainter::DrawSelection(QPainter& painter, const MapTransform& transform,
                               TGIS_LayerVector& layer, int32_t uid) {
  // A uid of 0 stands for no selection.
  if (!transform.IsValid() || uid <= 0) {
    return;
  }
  const TGIS_Shape* shape = layer.GetShape(uid);
  if (!shape || shape->IsEmpty() || shape->IsDeleted() || shape->IsHidden()) {
    return;
  }
  // Fields not set below, such as the marker's size and style, keep the defaults of TGIS_Params
  // rather than the layer's values.
  TGIS_Params selection;
  selection.Line.Color = SelectionColor;
  selection.Line.Width = SelectionWidth;
  selection.Area.Color = SelectionColor;
  selection.Area.Pattern = TGIS_BrushStyle::Solid;
  selection.Area.OutlineColor = SelectionColor;
  selection.Area.OutlineWidth = SelectionWidth;
  selection.Marker.Color = SelectionColor;
  QPolygonF scratch;
  QPainterPath path;
  // drawShape changes the pen and brush, so the caller's are put back afterwards.
  painter.save();
  drawShape(painter, transform, *shape, selection, guardFor(transform), scratch, path);
  painter.restore();
}

}  // namespace curvista
