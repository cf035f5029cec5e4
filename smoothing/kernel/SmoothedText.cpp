/*
 * Turns a shape's points into geometry text: each line part or ring is loaded into the kernel's
 * run, smoothed there and formatted as "X Y" pairs. Lines use the whole run, while rings are
 * loaded with extra neighbours and read back through a trimmed view. Both are read straight from
 * the kernel's run, so a part's text must be written before the next part is loaded.
 */
#include "SmoothedText.h"

#include <cstddef>
#include <cstdint>

#include "CoordinateFormat.h"
#include "EGIS_Exception.h"

namespace curvista {

namespace {

// Vertices are formatted into a local buffer and appended in stretches, so
// the growing text is touched once per stretch rather than once per number.
constexpr std::size_t stretchChars = 4096;
constexpr std::size_t vertexChars = 2 * MaxCoordinateChars + 2;

}  // namespace

// Narrower than the kernel's own range: SmoothRun accepts degree 0 and leaves the run as it was.
void CheckSmoothingDegree(int degree) {
  if (degree < 1 || degree > 3) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_BADDEGREE, {}, degree);
  }
}

// A smoothed ring starts at the vertex pass 1 inserts in the run's first segment, at index 1. Each
// later pass moves index i to 2i, so it goes to 2 and then 4; counted from 1 that gives 2, 3 and
// 5.
int RingTrimCount(int degree) {
  switch (degree) {
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 5;
    default:
      CheckSmoothingDegree(degree);
      return 0;
  }
}

namespace {

// The one spelling of a run of points in the text, for smoothed vertices and
// for plain points alike.
template <typename Point>
void appendCoordinatePairs(std::string& text, std::span<const Point> run) {
  char stretch[stretchChars];
  char* out = stretch;
  bool first = true;
  for (const Point& v : run) {
    // Room for a whole vertex, separators included, is made before any of it is written.
    if (static_cast<std::size_t>(stretch + stretchChars - out) < vertexChars) {
      text.append(stretch, out);
      out = stretch;
    }
    if (!first) {
      *out++ = ',';
    }
    first = false;
    out = FormatCoordinate(v.X, out);
    *out++ = ' ';
    out = FormatCoordinate(v.Y, out);
  }
  text.append(stretch, out);
}

}  // namespace

void AppendVertices(std::string& text, std::span<const TSmoothVertex> run) {
  appendCoordinatePairs(text, run);
}

void AppendPoints(std::string& text, std::span<const GeoPoint> points) {
  appendCoordinatePairs(text, points);
}

SmoothResult SmoothLinePart(SmoothKernel& kernel, const TGIS_Shape& shape, int32_t part,
                            int degree) {
  const int32_t size = shape.GetPartSize(part);
  // The part's size is checked before anything is reserved.
  if (!kernel.StartRun(size > 0 ? static_cast<std::size_t>(size) : 0)) {
    return srTooManyVertices;
  }
  for (int32_t i = 0; i < size; ++i) {
    kernel.ProcessMessages();
    const GeoPoint p = shape.GetPoint(part, i);
    kernel.AddVertex(p.X, p.Y);
  }
  return kernel.SmoothRun(degree);
}

SmoothResult SmoothRing(SmoothKernel& kernel, const TGIS_Shape& shape, int32_t part, int degree,
                        std::span<const TSmoothVertex>& written) {
  const int32_t n = shape.GetPartSize(part);
  // Two context entries around the ring.
  if (!kernel.StartRun(static_cast<std::size_t>(n) + 2)) {
    return srTooManyVertices;
  }
  // Needs n >= 2, which IsSmoothedRing ensures for BuildPolygonText. In a closed ring the last
  // point repeats the first, so the neighbour before the first is point n - 2.
  const GeoPoint beforeClosing = shape.GetPoint(part, n - 2);
  kernel.AddVertex(beforeClosing.X, beforeClosing.Y);
  for (int32_t i = 0; i < n; ++i) {
    kernel.ProcessMessages();
    const GeoPoint p = shape.GetPoint(part, i);
    kernel.AddVertex(p.X, p.Y);
  }
  const GeoPoint second = shape.GetPoint(part, 1);
  kernel.AddVertex(second.X, second.Y);
  kernel.ProcessMessages();
  if (kernel.SmoothRun(degree) != srOk) {
    return srTooManyVertices;
  }
  // Entries trim .. m - trim, counted from 1.
  const auto trim = static_cast<std::size_t>(RingTrimCount(degree));
  const auto run = kernel.Run();
  // A closed triangle has n = 4, so 6 entries go in and degree 1 makes 2 * 6 - 2 = 10. With trim 2
  // the view starts at index 1 and holds 10 - 4 + 1 = 7: six vertices and the closing one. Both
  // ends are the midpoint of the same two points, hence exactly equal.
  written = run.subspan(trim - 1, run.size() - 2 * trim + 1);
  return srOk;
}

SmoothResult BuildLineText(SmoothKernel& kernel, const TGIS_Shape& shape, int degree,
                           std::string& text) {
  text.clear();
  const int32_t parts = shape.GetNumParts();
  if (parts <= 0) {
    return srOk;
  }
  text += parts == 1 ? "LINESTRING(" : "MULTILINESTRING(";
  for (int32_t part = 0; part < parts; ++part) {
    if (SmoothLinePart(kernel, shape, part, degree) != srOk) {
      return srTooManyVertices;
    }
    if (parts > 1) {
      text += part == 0 ? "(" : ",(";
    }
    AppendVertices(text, kernel.Run());
    if (parts > 1) {
      text += ')';
    }
  }
  text += ')';
  return srOk;
}

PolygonText::PolygonText(std::string& text) : text_(text) {
  // The first ring's bracket is already opened here, so openRing adds one only from the second
  // ring on.
  text_.assign("POLYGON((");
}

void PolygonText::openRing() {
  if (!firstRing_) {
    text_ += ",(";
  }
  firstRing_ = false;
}

void PolygonText::AddRing(std::span<const TSmoothVertex> run) {
  openRing();
  AppendVertices(text_, run);
  text_ += ')';
}

void PolygonText::AddRing(std::span<const GeoPoint> points) {
  openRing();
  AppendPoints(text_, points);
  text_ += ')';
}

void PolygonText::Finish() {
  text_ += ')';
}

SmoothResult BuildPolygonText(SmoothKernel& kernel, const TGIS_Shape& shape, int degree,
                              std::string& text) {
  PolygonText polygon(text);
  const int32_t parts = shape.GetNumParts();
  for (int32_t part = 0; part < parts; ++part) {
    if (!IsSmoothedRing(shape, part)) {
      continue;
    }
    std::span<const TSmoothVertex> written;
    if (SmoothRing(kernel, shape, part, degree, written) != srOk) {
      return srTooManyVertices;
    }
    polygon.AddRing(written);
  }
  polygon.Finish();
  return srOk;
}

}  // namespace curvista
