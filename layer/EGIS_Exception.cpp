/*
 * Expands message templates and builds the exception from them. The constructor fills the template
 * once for what() and once for the separate text, so the two agree on everything before the
 * detail.
 */
#include "EGIS_Exception.h"

#include <string>

namespace curvista {

std::string FormatGisMessage(GisMessage key, std::string_view name, int code) {
  const std::string_view tpl = GisMessageTemplate(key);
  std::string out;
  out.reserve(tpl.size() + name.size() + 8);
  for (size_t i = 0; i < tpl.size(); ++i) {
    // Scanning goes on in the template, not in the inserted name, so a "%d" inside a file name
    // stays literal. A lone "%" at the end is copied.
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
