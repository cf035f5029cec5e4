#include "PreviewRenderer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "MapPainter.h"
#include "MapTransform.h"
#include "TGIS_LayerVector.h"

namespace curvista {

namespace {

constexpr int marginPixels = 12;
// A very tall, thin layer should not make a picture of a million rows.
constexpr int maxAspect = 4;

// Fonts and image writers want a GUI application; a headless one will do.
std::unique_ptr<QGuiApplication> ensureGuiApplication() {
  if (QCoreApplication::instance()) {
    return nullptr;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  static int argc = 1;
  static char name[] = "curvista-cli";
  static char* argv[] = {name, nullptr};
  // Starting the platform complains about a missing runtime folder, which
  // a headless picture does not need; the command line's stderr stays clean.
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg || !text.startsWith(QLatin1String("QStandardPaths:"))) {
          std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
      });
  auto app = std::make_unique<QGuiApplication>(argc, argv);
  qInstallMessageHandler(previous);
  return app;
}

TGIS_Params greyed(const TGIS_Params& source) {
  TGIS_Params p = source;
  const TGIS_Color grey = 0x969696;
  // Wider than the result's lines, so that the input shows beside them.
  p.Line.Color = 0xB4B4B4;
  p.Line.Width = std::max<int32_t>(p.Line.Width, 60);
  p.Area.OutlineColor = grey;
  p.Area.Color = 0xEBEBEB;
  p.Area.Pattern = TGIS_BrushStyle::Solid;
  p.Marker.Color = grey;
  return p;
}

TGIS_Params blued(const TGIS_Params& source) {
  TGIS_Params p = source;
  const TGIS_Color blue = 0xFA0000;
  p.Line.Color = blue;
  p.Area.OutlineColor = blue;
  p.Area.Pattern = TGIS_BrushStyle::Transparent;
  p.Marker.Color = blue;
  return p;
}

}  // namespace

void PreviewRenderer::Save(TGIS_LayerVector& input, TGIS_LayerVector* output,
                           const std::string& path, int width) {
  const auto app = ensureGuiApplication();
  width = std::max(width, 2 * marginPixels + 1);
  GeoExtent extent = input.Extent();
  if (output) {
    extent = GisMaxExtent(extent, output->Extent());
  }
  int height = width;
  if (!extent.IsEmpty()) {
    const double w = extent.XMax - extent.XMin;
    const double h = extent.YMax - extent.YMin;
    if (w > 0.0 && h > 0.0 && std::isfinite(h / w)) {
      const double usable = width - 2.0 * marginPixels;
      height = static_cast<int>(std::ceil(usable * std::min<double>(h / w, maxAspect))) +
               2 * marginPixels;
    }
  }
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  MapTransform transform(QSize(width, height), GeoPoint{}, 0.0);
  transform.Fit(extent, marginPixels);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    MapPainter::DrawLayer(painter, transform, input, greyed(input.Params()));
    if (output) {
      MapPainter::DrawLayer(painter, transform, *output, blued(output->Params()));
    }
  }
  if (!image.save(QString::fromStdString(path), "PNG")) {
    throw std::runtime_error("nie można zapisać obrazu " + path);
  }
}

}  // namespace curvista
