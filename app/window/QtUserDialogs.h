#pragma once
// The real dialogs: QMessageBox with OK, QFileDialog offering vector layers
// to open and the proposal's format to save.

#include "UserDialogs.h"

namespace curvista {

class QtUserDialogs : public UserDialogs {
 public:
  void ShowMessage(QWidget* parent, const std::string& text) override;
  std::optional<std::string> OpenLayer(QWidget* parent) override;
  std::optional<std::string> SaveLayer(QWidget* parent, const std::string& proposal) override;
  // A small modal list, the first layer selected; a double click or
  // "Wybierz" picks.
  std::optional<size_t> ChooseLayer(QWidget* parent, const std::string& source,
                                    const std::vector<LayerChoice>& layers) override;
};

}  // namespace curvista
