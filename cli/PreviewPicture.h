#pragma once
// The --preview picture's name and its file: the one rule curvista-cli and
// curvista-preview both apply before anything is drawn, and the new file
// the picture is drawn into, which takes the picture's name only once it is
// complete. PreviewPictureFile owns its new file until it takes that name;
// otherwise it deletes it.

#include <optional>
#include <string>

#include "GisFileSystem.h"

namespace curvista {

struct PreviewRefusal {
  int ExitCode = 1;  // 2: the name is wrong for a picture; 1: its place is taken
  std::string Message;
};

// Why a picture may not be written at `picture` for a run reading `input`
// and writing `output`, if it may not. The name must end in ".png". It is
// never any file of the input's set or the output's (with their staging,
// backup, journal and lock names), under any spelling of its path, through
// a link, or as another link to one. What already stands at the name is
// replaced only with `overwrite`, and only when it is a regular file: a
// directory, a link, a FIFO or a device is refused either way, so that no
// picture is ever written through one.
std::optional<PreviewRefusal> PreviewPictureRefusal(const std::string& picture,
                                                    const std::string& input,
                                                    const std::string& output, bool overwrite);

// The file of a picture not yet in place.
class PreviewPictureFile {
 public:
  // Creates the new file beside `picture`, exclusive and under a unique
  // name, so that a folder that takes no file fails before anything else is
  // written. Throws EGIS_Exception naming the new file's prefix.
  explicit PreviewPictureFile(const std::string& picture);
  ~PreviewPictureFile();
  PreviewPictureFile(const PreviewPictureFile&) = delete;
  PreviewPictureFile& operator=(const PreviewPictureFile&) = delete;

  int Fd() const { return file_.Fd(); }
  // A path that reaches exactly the new file, whatever stands at any name.
  std::string DescriptorPath() const;

  // Puts the complete picture in place: flushed to disk, then renamed onto
  // the picture's name. With `overwrite` a regular file standing there is
  // replaced; anything else there, and without `overwrite` anything at all,
  // makes it fail. Returns the empty text, or why it failed (the new file
  // is then deleted).
  std::string Commit(bool overwrite);

 private:
  GisNewFile file_;
  std::string picture_;
  bool committed_ = false;
};

}  // namespace curvista
