#pragma once
// The one error kind of the program: a message-table text (GisMessages.h)
// filled with a name (usually a file path) and sometimes a code, plus
// optional detail.

#include <stdexcept>
#include <string>
#include <string_view>

#include "GisMessages.h"

namespace curvista {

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
