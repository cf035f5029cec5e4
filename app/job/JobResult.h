#pragma once
// The figures of a finished smoothing job, the same on every path: the
// summary lines (JobSummary.h) are made from them.

#include <cstdint>
#include <string>

namespace curvista {

// Figures of a finished run.
struct SmoothingJobResult {
  bool StoppedAtLimit = false;  // a part or ring was too large; earlier shapes are saved
  int32_t ShapesRead = 0;       // input shapes the procedures finished
  int32_t ShapesWritten = 0;    // shapes in the output
  int64_t VerticesIn = 0;       // vertices of the finished input shapes
  int64_t VerticesOut = 0;      // vertices of the output shapes
  // Finished input records that gave no output shape (Null shapes, lines
  // without points, polygons without a ring that bounds anything): the
  // user is told how many there were.
  int32_t ShapesSkippedEmpty = 0;
  // Coverage runs only: places where two different smoothed shared
  // boundaries cross, left so because moving either would open the seam.
  int64_t BoundaryCrossings = 0;
  // Line coverage runs only: places where two smoothed lines, or one line
  // itself, cross or touch because the input's lines do there already.
  int64_t LineCrossings = 0;
  // Coverage runs with Z and M kept: shared vertices that two input shapes
  // give other Z or M; the first one's were taken.
  int64_t MeasuresDisagreeing = 0;
  // Rings changed where smoothing made a polygon invalid geometry; input
  // polygons already invalid (left as smoothed), and broken ones the
  // repair could not settle (left as smoothed too).
  int64_t RingsRepaired = 0;
  int32_t InvalidInputPolygons = 0;
  int32_t UnrepairedPolygons = 0;
  // Line parts that smoothing made cross or touch themselves, or each
  // other, mended (loops cut, or smoothed with fewer passes).
  int64_t LinesRepaired = 0;
  // Rings left out because they bound nothing (A-B-A, a point repeated):
  // smoothed, they would have fewer than four points.
  int64_t RingsDropped = 0;
  // The largest Hausdorff distance between an output part or ring and its
  // input, in the layer's units; negative when not measured.
  double MaxDeviation = -1.0;
  // With a deviation bound (SmoothingSettings::MaxDeviation): stretches
  // given fewer passes to keep it, and shapes that still lie further from
  // their input (where mending the input's own geometry moved them).
  int64_t StretchesHeld = 0;
  int64_t ShapesOverBound = 0;
  // The report of the features mended or left out, once written: its path
  // and rows (negative: no report).
  std::string ReportPath;
  int64_t ReportRows = -1;
};

}  // namespace curvista
