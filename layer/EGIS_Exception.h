#pragma once
// The one error kind of the storage layer: a message-table text filled with a
// name (usually a file path) and sometimes a code, plus optional detail.

#include <stdexcept>
#include <string>
#include <string_view>

namespace curvista {

// Keys of the localisable message table. The texts are in EGIS_Exception.cpp.
enum class GisMessage {
  GIS_RS_ERR_WRONGFIELD,      // 0011
  GIS_RS_ERR_FILEMAPPING,     // 0030
  GIS_RS_ERR_FILEWRITE,       // 0032
  GIS_RS_ERR_FILEBADFORMAT,   // 0034
  GIS_RS_ERR_FIELDEXIST,      // 0050
  GIS_RS_ERR_FIELDNOEXIST,    // 0051
  GIS_RS_ERR_FIELDREADONLY,   // 0052
  GIS_RS_ERR_WRONGFLOAT,      // 0070
  GIS_RS_ERR_WRONGBOOLEAN,    // 0071
  GIS_RS_ERR_WRONGDATE,       // 0072
  GIS_RS_ERR_LAYEREXIST,      // 0080
  GIS_RS_ERR_LAYERNOEXIST,    // 0081
  GIS_RS_ERR_LAYERBADEXTENT,  // 0082
  GIS_RS_ERR_UNSUPPORTEDWKT,  // 0141
  GIS_RS_ERR_FILETOOLARGE,    // 0035
};

// The template of a key, e.g. "0080 Layer \"%s\" already exist".
std::string_view GisMessageTemplate(GisMessage key);

// Fills "%s" with name and "%d" with code; other characters stay as they are.
std::string FormatGisMessage(GisMessage key, std::string_view name, int code = 0);

class EGIS_Exception : public std::runtime_error {
 public:
  // what() is the filled template, followed by ": " and detail when detail is
  // not empty. Text() is the filled template alone.
  EGIS_Exception(GisMessage key, std::string_view name, int code = 0, std::string detail = {});

  GisMessage Key() const { return key_; }
  const std::string& Name() const { return name_; }
  int Code() const { return code_; }
  const std::string& Text() const { return text_; }
  const std::string& Detail() const { return detail_; }

 private:
  GisMessage key_;
  std::string name_;
  int code_;
  std::string text_;
  std::string detail_;
};

}  // namespace curvista
