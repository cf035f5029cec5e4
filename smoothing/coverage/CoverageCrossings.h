#pragma once
// Where smoothed boundaries of a coverage cross: within one arc (a loop at a
// sharp corner, cut on the arc itself so that both neighbours get the same
// repaired arc) and between different arcs (the arcs are then smoothed
// again, whole, so that both neighbours still share them). Plain
// functions over points; the scratch object keeps its memory between calls,
// one per thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "GisTypes.h"

namespace curvista {

// Two segments of a set of polylines that meet other than where one simply
// follows the other: they cross, one ends inside the other, or they overlap
// along a stretch. Two segments meeting only in an end of both (a vertex
// both pass through) do not count. Segment k of a line runs from its point k
// to point k + 1.
struct SegmentMeeting {
  uint32_t LineA = 0;
  uint32_t SegmentA = 0;
  uint32_t LineB = 0;  // LineA < LineB, or SegmentA < SegmentB on one line
  uint32_t SegmentB = 0;
  GeoPoint At;  // a point they share
};

// Whether segments a-b and c-d meet as SegmentMeeting counts it: other than
// in an end of both; `at` gets a point they share.
bool SegmentsMeet(GeoPoint a, GeoPoint b, GeoPoint c, GeoPoint d, GeoPoint& at);

class CrossingFinder {
 public:
  // closed: every line's last point equals its first, so its last segment
  // is followed by its first. Appends every meeting to `found`, in an order
  // that depends on the lines only.
  void Find(std::span<const std::span<const GeoPoint>> lines, bool closed,
            std::vector<SegmentMeeting>& found);

 private:
  struct Segment {
    uint32_t line;
    uint32_t index;
  };
  // The grid cells a segment's box covers.
  struct CellSpan {
    std::size_t c0, c1, r0, r1;
  };
  // Calls test(i, j) for every pair of segments whose boxes may meet:
  // sweep() along one axis, false when that would take too many tests
  // (what it found is then dropped); gridPairs() in any case.
  template <class Test>
  bool sweep(std::span<const std::span<const GeoPoint>> lines, bool alongX, Test&& test);
  template <class Test>
  void gridPairs(std::span<const std::span<const GeoPoint>> lines, double xMin, double xMax,
                 double yMin, double yMax, double length, Test&& test);

  std::vector<Segment> segments_;
  std::vector<std::pair<double, uint32_t>> order_;
  std::vector<std::pair<double, uint32_t>> merged_;
  std::vector<std::size_t> runs_;
  std::vector<double> highs_;
  std::vector<CellSpan> spans_;
  std::vector<uint32_t> cellStart_;
  std::vector<uint32_t> cellItems_;
  std::vector<uint32_t> fill_;
};

// Two arcs crossing (or one arc itself): each by its arc and segment, the
// lower first.
struct ArcCrossing {
  uint32_t ArcA, SegmentA, ArcB, SegmentB;
  friend auto operator<=>(const ArcCrossing&, const ArcCrossing&) = default;
};

// Where two different arcs cross or overlap once smoothed: every pair of
// arcs whose boxes meet, whether they bound one polygon or not (the outlines
// of two neighbours where they leave the coverage's edge, say). Only the
// stretches of each arc within the other's box are compared. An empty arc
// is left out. With `changed`, only the pairs where one of the arcs is
// marked in it. Appends to `out` in an order that depends on the arcs only,
// whatever the number of threads.
void FindCrossingsBetweenArcs(std::span<const std::span<const GeoPoint>> arcs, int threads,
                              const std::vector<uint8_t>* changed, std::vector<ArcCrossing>& out);

// Whether two lines cross or overlap each other (where each meets itself
// does not count). Only the stretches of each within the other's box are
// compared; `meetings` is scratch.
bool LinesMeetEachOther(std::span<const GeoPoint> first, std::span<const GeoPoint> second,
                        CrossingFinder& finder, std::vector<SegmentMeeting>& meetings);

// Cuts the loops a smoothed arc (a boundary from node to node) makes where
// it crosses itself: at the crossing point, dropping the points of the loop;
// the ends stay. The crossing points are the coordinates the output stores
// (RoundTripCoordinate), so both neighbours get exactly these points; a loop
// whose crossing cannot be so stored, or that holds more than half of the
// arc, is left. (A whole boundary without node is a ring, for
// CutRingLoops.) Returns the number of loops cut; scratch then holds the
// meetings the arc still has (none when it is simple).
int CutArcLoops(std::vector<GeoPoint>& arc, CrossingFinder& finder,
                std::vector<SegmentMeeting>& scratch);

}  // namespace curvista
