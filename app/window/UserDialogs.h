#pragma once
// The modal conversations of the main window: message boxes and the file
// dialogs. The window owns one implementation; tests pass a scripted one so
// nothing blocks on a real modal loop.

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace curvista {

// One layer of a source that holds several, as the picker lists it.
struct LayerChoice {
  std::string Name;  // the layer's name (UTF-8)
  std::string Kind;  // what it holds, in Polish ("linie", "poligony")
};

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // A modal box with the text and an OK button.
  virtual void ShowMessage(QWidget* parent, const std::string& text) = 0;
  // The chosen path (UTF-8), or nothing when the user cancels.
  virtual std::optional<std::string> OpenLayer(QWidget* parent) = 0;
  // The chosen path; the dialog itself asks before replacing an existing file.
  virtual std::optional<std::string> SaveLayer(QWidget* parent, const std::string& proposal) = 0;
  // A source with several line or polygon layers: the index of the one the
  // user picks, or nothing when the user cancels.
  virtual std::optional<size_t> ChooseLayer(QWidget* parent, const std::string& source,
                                            const std::vector<LayerChoice>& layers) = 0;
};

}  // namespace curvista
