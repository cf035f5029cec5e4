#include "TGIS_ViewerWnd.h"

namespace curvista {

TGIS_ViewerWnd::TGIS_ViewerWnd(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
}

}  // namespace curvista
