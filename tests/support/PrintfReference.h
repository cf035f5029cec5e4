#pragma once
// C's "%.15G", rewritten to the geometry text's exponent style ("E", no "+",
// no leading zeros), so that only the digits and the notation are compared
// with our own number formatting.

#include <cstdio>
#include <string>

namespace curvista::testing {

inline std::string PrintfReference(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", v);
  std::string text = buffer;
  const auto e = text.find('E');
  if (e == std::string::npos) {
    return text;
  }
  std::string exponent = text.substr(e + 1);
  const std::string sign = exponent[0] == '-' ? "-" : "";
  exponent.erase(0, 1);
  exponent.erase(0, exponent.find_first_not_of('0'));
  return text.substr(0, e + 1) + sign + exponent;
}

}  // namespace curvista::testing
