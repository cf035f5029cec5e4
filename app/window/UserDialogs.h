#pragma once
// The modal conversations of the main window: message boxes and the file
// dialogs. The window owns one implementation; tests pass a scripted one so
// nothing blocks on a real modal loop.

#include <optional>
#include <string>

class QWidget;

namespace curvista {

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // A modal box with the text and an OK button.
  virtual void ShowMessage(QWidget* parent, const std::string& text) = 0;
  // The chosen path (UTF-8), or nothing when the user cancels.
  virtual std::optional<std::string> OpenLayer(QWidget* parent) = 0;
  // The chosen path; the dialog itself asks before replacing an existing file.
  virtual std::optional<std::string> SaveLayer(QWidget* parent, const std::string& proposal) = 0;
};

}  // namespace curvista
