// curvista-render-icons DIR: writes the program's icon as the freedesktop
// theme wants it, DIR/hicolor/NxN/apps/curvista.png for each size and
// DIR/hicolor/scalable/apps/curvista.svg, all from the window's own
// drawing. Run at build time; not installed.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "IconPainter.h"

// Exits with 2 on a wrong argument count, 1 at the first folder or file that fails, and 0
// otherwise; sizes written before a failure stay on disk.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: curvista-render-icons DIR\n");
    return 2;
  }
  // Painting needs no screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The platform plugin is chosen while this object is built, so the variable must be set before
  // it.
  QGuiApplication app(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor");

  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = root + QStringLiteral("/%1x%1/apps").arg(size);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized pixels, which would show wherever the drawing leaves gaps.
    image.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the image is saved.
      QPainter painter(&image);
      curvista::IconPainter::PaintAppIcon(painter, size);
    }
    // mkpath also succeeds for a folder that already exists, so a repeated run works.
    if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/curvista.png"), "PNG")) {
      std::fprintf(stderr, "curvista-render-icons: cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }

  const QString folder = root + QStringLiteral("/scalable/apps");
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "curvista-render-icons: cannot create %s\n", qPrintable(folder));
    return 1;
  }
  QSvgGenerator svg;
  svg.setFileName(folder + QStringLiteral("/curvista.svg"));
  svg.setSize(QSize(48, 48));
  // Size, view box and the painted size are all 48, so one drawing unit is one SVG unit.
  svg.setViewBox(QRectF(0, 0, 48, 48));
  svg.setTitle(QStringLiteral("Curvista"));
  {
    QPainter painter(&svg);
    // The generator opens its file when painting begins, so an unwritable path shows up here as an
    // inactive painter.
    if (!painter.isActive()) {
      std::fprintf(stderr, "curvista-render-icons: cannot write %s/curvista.svg\n",
                   qPrintable(folder));
      return 1;
    }
    curvista::IconPainter::PaintAppIcon(painter, 48);
  }
  return 0;
}
