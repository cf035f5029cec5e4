#include "EGIS_Exception.h"

#include <array>
#include <string>

namespace curvista {

namespace {

struct Entry {
  GisMessage key;
  std::string_view text;
};

// Default texts of the message table; translations would replace them here.
constexpr std::array kTable{
    Entry{GisMessage::GIS_RS_ERR_WRONGFIELD, "0011 Wrong or incompatible field type"},
    Entry{GisMessage::GIS_RS_ERR_FILEMAPPING, "0030 Error during mapping file \"%s\" (code %d)"},
    Entry{GisMessage::GIS_RS_ERR_FILEWRITE, "0032 Error during writing file \"%s\" (code %d)"},
    Entry{GisMessage::GIS_RS_ERR_FILEBADFORMAT,
          "0034 File \"%s\" has wrong format or was corrupted"},
    Entry{GisMessage::GIS_RS_ERR_FIELDEXIST, "0050 Field \"%s\" already exist"},
    Entry{GisMessage::GIS_RS_ERR_FIELDNOEXIST,
          "0051 Field \"%s\" does not exist or is marked as deleted"},
    Entry{GisMessage::GIS_RS_ERR_FIELDREADONLY, "0052 Field \"%s\" is readonly"},
    Entry{GisMessage::GIS_RS_ERR_WRONGFLOAT, "0070 Wrong float value \"%s\""},
    Entry{GisMessage::GIS_RS_ERR_WRONGBOOLEAN, "0071 Wrong boolean value \"%s\""},
    Entry{GisMessage::GIS_RS_ERR_WRONGDATE, "0072 Wrong date value \"%s\""},
    Entry{GisMessage::GIS_RS_ERR_LAYEREXIST, "0080 Layer \"%s\" already exist"},
    Entry{GisMessage::GIS_RS_ERR_LAYERNOEXIST, "0081 Layer \"%s\" does not exist"},
    Entry{GisMessage::GIS_RS_ERR_LAYERBADEXTENT,
          "0082 Layer \"%s\" has bad extent. Probably corrupted world file"},
    Entry{GisMessage::GIS_RS_ERR_UNSUPPORTEDWKT, "0141 Unsupported WKT type \"%s\""},
    Entry{GisMessage::GIS_RS_ERR_FILETOOLARGE,
          "0035 File \"%s\" would exceed the size limit of its format"},
};

}  // namespace

std::string_view GisMessageTemplate(GisMessage key) {
  for (const Entry& e : kTable) {
    if (e.key == key) return e.text;
  }
  return "0000 Unknown error \"%s\"";
}

std::string FormatGisMessage(GisMessage key, std::string_view name, int code) {
  const std::string_view tpl = GisMessageTemplate(key);
  std::string out;
  out.reserve(tpl.size() + name.size() + 8);
  for (size_t i = 0; i < tpl.size(); ++i) {
    if (tpl[i] == '%' && i + 1 < tpl.size() && tpl[i + 1] == 's') {
      out.append(name);
      ++i;
    } else if (tpl[i] == '%' && i + 1 < tpl.size() && tpl[i + 1] == 'd') {
      out.append(std::to_string(code));
      ++i;
    } else {
      out.push_back(tpl[i]);
    }
  }
  return out;
}

namespace {
std::string withDetail(const std::string& text, const std::string& detail) {
  return detail.empty() ? text : text + ": " + detail;
}
}  // namespace

EGIS_Exception::EGIS_Exception(GisMessage key, std::string_view name, int code, std::string detail)
    : std::runtime_error(withDetail(FormatGisMessage(key, name, code), detail)),
      key_(key),
      name_(name),
      code_(code),
      text_(FormatGisMessage(key, name, code)),
      detail_(std::move(detail)) {}

}  // namespace curvista
