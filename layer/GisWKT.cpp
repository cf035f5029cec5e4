#include "GisWKT.h"

#include <string>

#include "EGIS_Exception.h"
#include "GisFloatText.h"
#include "TGIS_Shape.h"

namespace curvista {

namespace {

bool isBlank(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// One parse. Every scan checks the end of the text first; text that ends
// before its last list is closed is refused rather than half-read.
class WktReader {
 public:
  explicit WktReader(std::string_view text) : text_(text) {}

  std::string keyword() {
    skipBlanks();
    std::string word;
    while (pos_ < text_.size() && !isBlank(text_[pos_]) && text_[pos_] != '(') {
      char c = text_[pos_++];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      word.push_back(c);
    }
    skipBlanks();
    return word;
  }

  void pointList(TGIS_Shape& shape) {
    openParen();
    bool first = true;
    for (;;) {
      if (atEnd()) throw GisWktAbort{};
      if (first) {
        shape.AddPart();
        first = false;
      }
      point(shape);
      if (closeOrSeparator()) return;
    }
  }

  void listOfPointLists(TGIS_Shape& shape) {
    openParen();
    for (;;) {
      if (atEnd()) throw GisWktAbort{};
      pointList(shape);
      if (closeOrSeparator()) return;
    }
  }

  void listOfListsOfPointLists(TGIS_Shape& shape) {
    openParen();
    for (;;) {
      if (atEnd()) throw GisWktAbort{};
      listOfPointLists(shape);
      if (closeOrSeparator()) return;
    }
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }

  void skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
  }

  void openParen() {
    if (atEnd() || text_[pos_] != '(') throw GisWktAbort{};
    ++pos_;
    skipBlanks();
  }

  // After an element: ")" closes the list (true); any other single
  // character is taken as the separator (false).
  bool closeOrSeparator() {
    if (atEnd()) throw GisWktAbort{};
    const char c = text_[pos_++];
    skipBlanks();
    return c == ')';
  }

  // A number ends at a blank, ")" or a separator: "," or ";" (some writers
  // separate points with ";"). "(" does not end a number.
  double number() {
    const size_t start = pos_;
    while (pos_ < text_.size() && !isBlank(text_[pos_]) && text_[pos_] != ')' &&
           text_[pos_] != ',' && text_[pos_] != ';') {
      ++pos_;
    }
    // A number running into the end of the text has no closing list.
    if (atEnd()) throw GisWktAbort{};
    const double value = ParseFloatText(text_.substr(start, pos_ - start));
    skipBlanks();
    return value;
  }

  void point(TGIS_Shape& shape) {
    const double x = number();
    const double y = number();
    shape.AddPoint(GeoPoint{x, y});
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<TGIS_Shape> ParseWKT(std::string_view text, const TGIS_Shape* source,
                                     std::span<const uint8_t> buffer, bool borrowed, int32_t uid,
                                     TGIS_LayerVector* layer) {
  WktReader reader(text);
  const std::string word = reader.keyword();
  enum class Body { PointList, ListOfLists, ListOfListsOfLists };
  std::unique_ptr<TGIS_Shape> shape;
  Body body = Body::PointList;
  if (word == "POINT") {
    shape = std::make_unique<TGIS_ShapePoint>(source, buffer, borrowed, uid, layer);
  } else if (word == "MULTIPOINT") {
    shape = std::make_unique<TGIS_ShapeMultiPoint>(source, buffer, borrowed, uid, layer);
  } else if (word == "LINESTRING") {
    shape = std::make_unique<TGIS_ShapeArc>(source, buffer, borrowed, uid, layer);
  } else if (word == "MULTILINESTRING") {
    shape = std::make_unique<TGIS_ShapeArc>(source, buffer, borrowed, uid, layer);
    body = Body::ListOfLists;
  } else if (word == "POLYGON") {
    shape = std::make_unique<TGIS_ShapePolygon>(source, buffer, borrowed, uid, layer);
    body = Body::ListOfLists;
  } else if (word == "MULTIPOLYGON") {
    shape = std::make_unique<TGIS_ShapePolygon>(source, buffer, borrowed, uid, layer);
    body = Body::ListOfListsOfLists;
  } else {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_UNSUPPORTEDWKT, word);
  }
  // Raw points, and the layer is neither marked modified nor enlarged.
  shape->Lock(3);
  switch (body) {
    case Body::PointList:
      reader.pointList(*shape);
      break;
    case Body::ListOfLists:
      reader.listOfPointLists(*shape);
      break;
    case Body::ListOfListsOfLists:
      reader.listOfListsOfPointLists(*shape);
      break;
  }
  shape->Unlock();
  // The rings of a multipolygon are kept as read: nothing in this program
  // writes multipolygons, so no ring normalisation is done.
  return shape;
}

std::unique_ptr<TGIS_Shape> CreateShapeFromWKT(std::string_view text) {
  try {
    const TGIS_ShapePoint probe(nullptr, {}, false, 0, nullptr);
    return probe.CreateFromWKT(text);
  } catch (...) {
    // Callers treat unreadable text as "no shape" and carry on.
    return nullptr;
  }
}

}  // namespace curvista
