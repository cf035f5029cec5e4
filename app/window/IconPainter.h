#pragma once
// Paints the window's pictures in code: the five map tool icons, the glyphs
// of the hint buttons and the picture in the command panel. Every call
// returns a new pixmap owned by the caller.

#include <QPixmap>

class QPainter;

namespace curvista {

class IconPainter {
 public:
  static QPixmap FullExtent(int size = 20);
  static QPixmap PanHand(int size = 20);
  static QPixmap Zoom(int size = 20);
  static QPixmap ZoomIn(int size = 20);
  static QPixmap ZoomOut(int size = 20);
  // "i" in a blue disc, for the about button.
  static QPixmap InfoGlyph(int size = 16);
  // "?" in a yellow disc, for the hint buttons beside the degree and output name.
  static QPixmap QuestionGlyph(int size = 16);
  // A jagged line and its smoothed counterpart, the picture of the command panel.
  static QPixmap Emblem(int width, int height);
  // The program's icon: the emblem's two lines on a square tile. Painted
  // through any painter, so that the installed PNGs and the SVG are one
  // drawing; `size` is the side in the painter's units.
  static void PaintAppIcon(QPainter& painter, double size);
  static QPixmap AppIcon(int size);
};

}  // namespace curvista
