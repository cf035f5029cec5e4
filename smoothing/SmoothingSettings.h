#pragma once
// How one call of linie or poligony smooths: every choice the procedures
// take from their caller. A new option of the smoothing is a new field here,
// read where it matters; no host changes.

namespace curvista {

// How the smoothed coordinates become the result's.
enum class ReadBackPath {
  // The coordinates that writing and reading the text would give back are
  // computed without the text (CoordinateRoundTrip.h) and the shape is
  // built at once; a shape with a coordinate the text spells in scientific
  // notation, or other unusual content, still goes through the text.
  Direct,
  // The geometry text is written and read back into a shape, every time:
  // the reference the direct path must equal, byte for byte.
  Text,
};

struct SmoothingSettings {
  // Passes of the kernel, 1 to 3; anything else is refused before the
  // output is touched.
  int Degree = 2;
  // The result shapes carry the Z and M of input shapes that have them,
  // smoothed with the weights of X and Y; off, the output is 2D.
  bool KeepMeasures = false;
  // Smoothing leaves no needles (SmoothKernel::PreventNeedles), and smoothed
  // polygons are mended where smoothing made them invalid geometry (rings
  // crossing or touching themselves or each other). Off keeps the
  // smoothing's raw output, bit for bit.
  bool RepairPolygons = true;
  // Both paths give the same bytes; the text path is the slower reference.
  ReadBackPath ReadBack = ReadBackPath::Direct;
  // Threads doing the work, the calling one included; 1 smooths on the
  // calling thread without a pool. Every count gives the same bytes.
  int Threads = 1;
  // Neighbours keep their shared boundaries (polygons) or lines their
  // junctions, each shared stretch smoothed once for all that run along it.
  bool Coverage = false;
  // Each result is measured against its input (ShapeDeviation) and the
  // largest distance returned in SmoothingResult::MaxDeviation. Off by
  // default: the measuring costs more than the smoothing itself.
  bool MeasureDeviation = false;
  // Above 0: no output part or ring lies further than this from its input,
  // nor the input from it (their Hausdorff distance, in layer units, plus
  // the coordinates' rounding). A stretch that smoothing would move
  // further gets fewer passes (StretchHold.h). 0: no bound.
  double MaxDeviation = 0.0;
};

}  // namespace curvista
