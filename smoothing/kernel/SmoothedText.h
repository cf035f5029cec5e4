#pragma once
// The work done for one shape, apart from the host: fill the kernel's run,
// smooth it and write the geometry text. It touches no layer but reads the
// given shape, so shapes can be smoothed in any order or on any thread that
// owns its kernel; adding the results stays with the caller.

#include <cstdint>
#include <span>
#include <string>

#include "SmoothKernel.h"
#include "SmoothedRing.h"
#include "TGIS_Shape.h"

namespace curvista {

// Throws EGIS_Exception (GIS_RS_ERR_BADDEGREE) unless degree is 1, 2 or 3,
// so that a job refuses a bad degree before it changes anything.
void CheckSmoothingDegree(int degree);

// Entries cut off at each end of a smoothed ring: the context vertices and
// what the passes grew from them. Degree must be 1 to 3.
int RingTrimCount(int degree);

// Fills the kernel's run with one line part and smooths it; the result is
// kernel.Run(). The part's size is checked before anything is reserved.
SmoothResult SmoothLinePart(SmoothKernel& kernel, const TGIS_Shape& shape, int32_t part,
                            int degree);

// Smooths one ring of at least two vertices all round: it is run with its
// neighbouring vertex added at each end, and written is the part of
// kernel.Run() left once that context is cut off again, so a closed ring
// comes out closed exactly.
SmoothResult SmoothRing(SmoothKernel& kernel, const TGIS_Shape& shape, int32_t part, int degree,
                        std::span<const TSmoothVertex>& written);

// "LINESTRING(...)" for one part, "MULTILINESTRING((...),(...))" for more,
// an empty text for a shape without parts. Every part is smoothed on its own
// and keeps its end points. On srTooManyVertices the text is of no use.
SmoothResult BuildLineText(SmoothKernel& kernel, const TGIS_Shape& shape, int degree,
                           std::string& text);

// "POLYGON((...),(...))" with every ring, holes included, in the shape's
// order. Each ring is smoothed all round: it is run with its neighbouring
// vertex added at each end, and that context is cut off again, so a closed
// ring comes out closed exactly. Rings IsSmoothedRing refuses are left out.
// On srTooManyVertices the text is of no use.
SmoothResult BuildPolygonText(SmoothKernel& kernel, const TGIS_Shape& shape, int degree,
                              std::string& text);

// Appends "X Y" of every vertex of run (or point of points) to text,
// separated by ",".
void AppendVertices(std::string& text, std::span<const TSmoothVertex> run);
void AppendPoints(std::string& text, std::span<const GeoPoint> points);

// Spells "POLYGON((...),(...))" one ring at a time, whatever gives the
// rings: the text is started over here, each ring is added in order, and
// Finish closes it. With no ring at all the text reads "POLYGON(()", which
// the reader answers as it always has.
class PolygonText {
 public:
  explicit PolygonText(std::string& text);
  void AddRing(std::span<const TSmoothVertex> run);
  void AddRing(std::span<const GeoPoint> points);
  void Finish();

 private:
  void openRing();

  std::string& text_;
  bool firstRing_ = true;
};

}  // namespace curvista
