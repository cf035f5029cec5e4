#pragma once
// The real dialogs: QMessageBox with OK, QFileDialog filtered to "*.shp".

#include "UserDialogs.h"

namespace curvista {

class QtUserDialogs : public UserDialogs {
 public:
  void ShowMessage(QWidget* parent, const std::string& text) override;
  std::optional<std::string> OpenLayer(QWidget* parent) override;
  std::optional<std::string> SaveLayer(QWidget* parent, const std::string& proposal) override;
};

}  // namespace curvista
