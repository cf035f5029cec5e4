/*
 * Draws each picture as vector strokes in small grid units, so that one set of coordinates serves
 * whatever pixel size is asked for. The icon functions share one path: a transparent pixmap is
 * made, a scaled painter is opened on it, and the shapes go down from back to front, later ones
 * covering earlier ones. The magnifier and the lettered disc are shared helpers. The application
 * icon and the emblem have grids of their own and use the same midpoint construction for their
 * smooth line.
 */
#include "IconPainter.h"

#include <QPainter>
#include <QPainterPath>

namespace curvista {

namespace {

// Icons are drawn on a 20 x 20 grid and scaled, so every size looks alike.
class GridPainter {
 public:
  // The scale is pixels per grid unit: a 40 pixel pixmap on the 20 unit grid gives 2.0, so a pen
  // of 1.6 comes out 3.2 pixels wide. The painter keeps a pointer to the pixmap, which must
  // therefore outlive this object.
  explicit GridPainter(QPixmap& pixmap, double grid = 20.0) : painter_(&pixmap) {
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.scale(pixmap.width() / grid, pixmap.height() / grid);
  }
  QPainter& operator*() { return painter_; }
  QPainter* operator->() { return &painter_; }

 private:
  QPainter painter_;
};

// A new QPixmap has undefined contents, so it is cleared before anything is painted with partial
// coverage.
QPixmap blank(int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

const QColor ink(40, 40, 40);
const QColor mapBlue(0, 0, 250);

// The lens is centred at (8, 8), and the handle starts about 5.9 units from there, on the rim of
// radius 5.5, so the two join without a gap. The thick handle pen and the pale lens brush stay set
// on return; callers choose their own pen before drawing on.
void drawMagnifier(QPainter& p) {
  p.setPen(QPen(ink, 1.6));
  p.setBrush(QColor(225, 240, 255));
  p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
  p.setPen(QPen(ink, 3.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(12.2, 12.2), QPointF(17.5, 17.5));
}

void drawDisc(QPixmap& pixmap, const QColor& fill, const QString& letter) {
  GridPainter p(pixmap, 16.0);
  p->setPen(QPen(fill.darker(160), 1.0));
  p->setBrush(fill);
  p->drawEllipse(QRectF(1, 1, 14, 14));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  // The font size is in grid units too, since the painter is scaled: a 32 pixel disc gets a letter
  // 22 pixels high.
  font.setPixelSize(11);
  p->setFont(font);
  // Lightness is the mean of the largest and smallest channel: the blue (30, 90, 200) has 115 and
  // gets a white letter.
  p->setPen(fill.lightness() > 128 ? ink : Qt::white);
  p->drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, letter);
}

}  // namespace

QPixmap IconPainter::FullExtent(int size) {
  QPixmap pixmap = blank(size, size);
  GridPainter p(pixmap);
  p->setPen(QPen(ink, 1.2));
  p->setBrush(QColor(235, 245, 235));
  p->drawRect(QRectF(3, 3, 14, 14));
  // A globe-like outline inside the frame: "everything".
  p->setPen(QPen(mapBlue, 1.4));
  // Without this the frame's fill would still be active, and the narrow ellipse drawn last would
  // paint over the middle of the horizontal line.
  p->setBrush(Qt::NoBrush);
  p->drawEllipse(QPointF(10, 10), 4.5, 4.5);
  p->drawLine(QPointF(5.5, 10), QPointF(14.5, 10));
  p->drawEllipse(QPointF(10, 10), 2.0, 4.5);
  // Corner ticks pointing outwards.
  p->setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
  for (const QPointF& c : {QPointF(1, 1), QPointF(19, 1), QPointF(1, 19), QPointF(19, 19)}) {
    // The strokes run from the corner towards the middle: (1, 1) reaches (4, 1) and (1, 4), while
    // (19, 19) reaches (16, 19) and (19, 16).
    const double dx = c.x() < 10 ? 3 : -3;
    const double dy = c.y() < 10 ? 3 : -3;
    p->drawLine(c, QPointF(c.x() + dx, c.y()));
    p->drawLine(c, QPointF(c.x(), c.y() + dy));
  }
  return pixmap;
}

QPixmap IconPainter::PanHand(int size) {
  QPixmap pixmap = blank(size, size);
  GridPainter p(pixmap);
  QPainterPath hand;
  // Palm and four fingers, then the thumb, as one outline.
  hand.moveTo(6, 18);
  hand.lineTo(4, 11);
  hand.quadTo(3.5, 9, 5, 9.5);
  hand.lineTo(6.5, 12);
  hand.lineTo(6.5, 4);
  // A fingertip is a curve whose control point lies above it: from y = 4 with the control at 2.5,
  // the tip peaks at 3.25.
  hand.quadTo(7.5, 2.5, 8.5, 4);
  hand.lineTo(8.5, 9);
  hand.lineTo(9, 2.5);
  hand.quadTo(10, 1, 11, 2.5);
  hand.lineTo(11, 9);
  hand.lineTo(12, 3.5);
  hand.quadTo(13, 2, 14, 3.5);
  hand.lineTo(13.5, 9.5);
  hand.lineTo(15, 5.5);
  hand.quadTo(16.5, 4.8, 16.5, 6.5);
  hand.lineTo(15, 14);
  hand.quadTo(14, 18, 13, 18);
  // Closing draws the wrist, the straight edge from (13, 18) back to (6, 18).
  hand.closeSubpath();
  p->setPen(QPen(ink, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p->setBrush(QColor(255, 228, 196));
  p->drawPath(hand);
  return pixmap;
}

QPixmap IconPainter::Zoom(int size) {
  QPixmap pixmap = blank(size, size);
  GridPainter p(pixmap);
  // A dashed rubber band behind the magnifier: drag a rectangle to zoom.
  p->setPen(QPen(mapBlue, 1.0, Qt::DashLine));
  p->setBrush(Qt::NoBrush);
  p->drawRect(QRectF(1, 1, 11, 11));
  // Drawn second, so that the filled lens hides the part of the dashed rectangle behind it.
  drawMagnifier(*p);
  return pixmap;
}

QPixmap IconPainter::ZoomIn(int size) {
  QPixmap pixmap = blank(size, size);
  GridPainter p(pixmap);
  drawMagnifier(*p);
  // The magnifier left its 3.0 wide handle pen behind; the sign needs a thinner one. Both strokes
  // are centred on the lens.
  p->setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
  p->drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
  p->drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
  return pixmap;
}

QPixmap IconPainter::ZoomOut(int size) {
  QPixmap pixmap = blank(size, size);
  GridPainter p(pixmap);
  drawMagnifier(*p);
  p->setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
  p->drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
  return pixmap;
}

QPixmap IconPainter::InfoGlyph(int size) {
  QPixmap pixmap = blank(size, size);
  drawDisc(pixmap, QColor(30, 90, 200), QStringLiteral("i"));
  return pixmap;
}

QPixmap IconPainter::QuestionGlyph(int size) {
  QPixmap pixmap = blank(size, size);
  drawDisc(pixmap, QColor(255, 215, 0), QStringLiteral("?"));
  return pixmap;
}

void IconPainter::PaintAppIcon(QPainter& p, double size) {
  // The painter is the caller's, so its scale, pen and brush are put back at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // A 48 x 48 grid: the tile, a jagged input line and its smoothed result
  // with the same ends. The strokes are heavier than the emblem's, so that
  // the smallest sizes still show two lines.
  p.scale(size / 48.0, size / 48.0);
  p.setPen(QPen(QColor(120, 130, 150), 1.5));
  p.setBrush(QColor(250, 251, 255));
  p.drawRoundedRect(QRectF(2, 2, 44, 44), 7, 7);

  const QPointF corners[] = {{7, 37}, {16, 12}, {24, 34}, {33, 10}, {41, 30}};
  p.setPen(QPen(QColor(90, 90, 90), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(corners, 5);
  QPainterPath smooth(corners[0]);
  smooth.lineTo((corners[0] + corners[1]) / 2.0);
  // Each inner corner is only a control point, and the curve passes through the midpoints of the
  // edges: around (16, 12) it runs from (11.5, 24.5) to (20, 23). Neighbouring pieces share a
  // midpoint and its direction, so no kink shows.
  for (int i = 1; i + 1 < 5; ++i) smooth.quadTo(corners[i], (corners[i] + corners[i + 1]) / 2.0);
  smooth.lineTo(corners[4]);
  p.setPen(QPen(mapBlue, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(smooth);
  p.restore();
}

QPixmap IconPainter::AppIcon(int size) {
  QPixmap pixmap = blank(size, size);
  QPainter p(&pixmap);
  PaintAppIcon(p, size);
  return pixmap;
}

QPixmap IconPainter::Emblem(int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(160, 160, 160), 1.0));
  // Drawn before the scaling, so that the frame stays one pixel wide at any size; the half pixel
  // inset centres the line on the outermost pixels.
  p.drawRect(QRectF(0.5, 0.5, width - 1.0, height - 1.0));
  p.scale(width / 100.0, height / 77.0);

  const QPointF corners[] = {{8, 62}, {26, 18}, {48, 56}, {70, 14}, {92, 50}};
  // The input: a jagged polyline with its vertices marked.
  p.setPen(QPen(QColor(10, 0, 0), 1.0, Qt::DashLine));
  p.drawPolyline(corners, 5);
  p.setPen(QPen(QColor(10, 0, 0), 1.0));
  for (const QPointF& c : corners) {
    p.drawLine(c + QPointF(-2, -2), c + QPointF(2, 2));
    p.drawLine(c + QPointF(-2, 2), c + QPointF(2, -2));
  }
  // The result: the same ends, the corners rounded off.
  QPainterPath smooth(corners[0]);
  for (int i = 1; i + 1 < 5; ++i) {
    const QPointF from = (corners[i - 1] + corners[i]) / 2.0;
    const QPointF to = (corners[i] + corners[i + 1]) / 2.0;
    // Only the first piece needs a line to its start, (17, 40). For later corners the previous
    // curve already ended at this midpoint, as at (37, 37) for the second.
    if (i == 1) {
      smooth.lineTo(from);
    }
    smooth.quadTo(corners[i], to);
  }
  smooth.lineTo(corners[4]);
  p.setPen(QPen(mapBlue, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(smooth);
  return pixmap;
}

}  // namespace curvista
