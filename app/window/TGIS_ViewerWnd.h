#pragma once
// The map view: draws the layers of the viewer into a cached picture and
// lets the user pan and zoom it. Owns its picture cache; the layers belong
// to the viewer it derives from.

#include <QWidget>

namespace curvista {

class TGIS_ViewerWnd : public QWidget {
  Q_OBJECT

 public:
  explicit TGIS_ViewerWnd(QWidget* parent = nullptr);
};

}  // namespace curvista
