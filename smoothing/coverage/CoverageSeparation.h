#pragma once
// Which smoothed boundaries may meet, in n log n time, however their boxes
// overlap: long thin boundaries side by side (slivers) overlap the boxes of
// thousands of others without coming near them, so that comparing every
// pair of boxes that meet grows with the square of their number.
//
// A sweep over the boundaries, cut into chains whose points follow one
// another in the order of x, then y (such a chain cannot meet itself),
// keeps the chains the sweep is within ordered from below to above, and
// tests each chain only against those that become its neighbours in that
// order. Where no two segments meet (SegmentsMeet), it finds nothing; where
// some do, it finds at least the first meeting along the sweep. The lines
// of every meeting found are marked and the others swept again, until a
// sweep finds nothing: then no two unmarked lines meet, nor does one meet
// itself, and only the pairs with a marked line need the full search. The
// scratch object keeps its memory between calls.

#include <cstdint>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "GisTypes.h"

namespace curvista {

class LineSeparation {
 public:
  // marked: one entry per line; lines marked on entry are left out. On
  // return, true: every pair of lines left unmarked (a line with itself
  // too) is known not to meet; lines with a coordinate the exact tests do
  // not take (not finite, or near the ends of the doubles) are marked.
  // False: that was not settled in a few sweeps, and marks are of no use.
  bool Mark(std::span<const std::span<const GeoPoint>> lines, std::vector<uint8_t>& marked);

 private:
  // Points first .. first + count of a line, none repeated, each greater
  // than the one before (ascending) or each less.
  struct Chain {
    uint32_t line;
    uint32_t first;
    uint32_t count;  // segments
    bool ascending;
  };
  struct Event {
    double x, y;
    uint32_t chain;
    bool insert;  // at a point, chains end before others start there
  };
  // Orders the chains the sweep is within from below to above, seen from
  // where the later of two starts; a tie (one starts on the other) is a
  // meeting, recorded, and broken by the chains' indexes.
  struct Below {
    const LineSeparation* owner;
    bool operator()(uint32_t a, uint32_t b) const;
  };

  // Point i of a chain in the sweep's order.
  GeoPoint point(const Chain& c, uint32_t i) const {
    const GeoPoint* first = lines_[c.line].data() + c.first;
    return c.ascending ? first[i] : first[c.count - i];
  }
  // Whether segment i of chain s and segment j of chain t meet.
  bool segmentsMeet(const Chain& s, uint32_t i, const Chain& t, uint32_t j) const;
  // The segment of chain c the sweep is within at p (which c's stretch of
  // the sweep holds): its first point's place.
  uint32_t segmentAt(const Chain& c, GeoPoint p) const;
  // Which side of chain b the start of chain a lies on, b being active
  // there: > 0 above.
  int sideOf(uint32_t a, uint32_t b) const;
  // One sweep over the unmarked lines; meetings_ gets the chains found.
  void sweep(const std::vector<uint8_t>& marked);
  void test(uint32_t a, uint32_t b);

  std::span<const std::span<const GeoPoint>> lines_;
  std::vector<Chain> chains_;
  std::vector<Event> events_;
  std::vector<std::set<uint32_t, Below>::iterator> where_;
  mutable std::vector<std::pair<uint32_t, uint32_t>> meetings_;  // chains
};

}  // namespace curvista
