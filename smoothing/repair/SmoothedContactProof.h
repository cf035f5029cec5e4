#pragma once
// A cheap proof that the smoothed rings of a polygon need no repair: no
// contact the ring contact finder would report, and no ring moved into or
// out of another. It settles most polygons in one pass over their points,
// without the finder's sort and sweep, and says nothing about the rest
// (the caller searches those as before).
//
// A ring is proved simple when, seen from the centre of its box, every
// segment turns strictly the same way and the ring goes round exactly
// once: each ray from the centre then meets it once, so no two of its
// points coincide. Smoothed outlines of islands, parcels, lakes and
// most administrative units are of that kind. Two rings of one polygon
// are proved apart where their boxes are apart, as smoothed and in the
// input; or where one ring's segments all keep clear of the other's box,
// as smoothed and in the input, and the other's first point lies inside
// the one in both or in neither (a hole well inside its outer ring).
// Every test is a comparison or an exact orientation, so rounding cannot
// mislead it.

#include <cstddef>
#include <span>
#include <vector>

#include "GisTypes.h"

namespace curvista {

// Whether the closed ring (last point equal to the first) is proved simple
// as described above; box (when not null) then gets its box. False says
// nothing.
bool RingProvedSimple(std::span<const GeoPoint> ring, GeoExtent* box = nullptr);

class SmoothedContactProof {
 public:
  // outputs: the smoothed rings of one polygon, closed, as the reader
  // stores them. Whether every one is proved simple; the first that is
  // not ends the walk.
  bool RingsProvedSimple(std::span<const std::span<const GeoPoint>> outputs);

  // Once after RingsProvedSimple held for the same outputs (false
  // otherwise); inputs: the rings they were smoothed from, pair by pair
  // (only looked at when there are two or more). True: the finder finds
  // no contact and no pair of rings changed which lies inside which.
  bool RingsProvedApart(std::span<const std::span<const GeoPoint>> inputs,
                        std::span<const std::span<const GeoPoint>> outputs);

 private:
  // Whether the rings outer and inner meet nowhere, as smoothed and in the
  // input, and inner's first point lies inside outer in both or in neither.
  bool ringsStayApart(std::span<const std::span<const GeoPoint>> inputs,
                      std::span<const std::span<const GeoPoint>> outputs, std::size_t outer,
                      std::size_t inner) const;

  std::vector<GeoExtent> boxes_;  // the outputs', then the inputs'
  bool provedSimple_ = false;

  std::vector<std::size_t> order_;
};

}  // namespace curvista
