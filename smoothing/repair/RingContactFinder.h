#pragma once
// Finds where the rings of one polygon cross or touch themselves or each
// other, in about linear time: each ring is cut into chains of segments that
// run strictly one way in x (such a chain cannot meet itself), the chains are
// swept in x order, and only chains whose boxes meet have their segments
// merged along x and tested exactly. Owns its working memory, which is kept
// from call to call; one finder per thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "GisTypes.h"
#include "SegmentContact.h"

namespace curvista {

// Segment k of a ring runs from its vertex k to vertex k + 1.
struct RingContact {
  std::uint32_t RingA = 0;
  std::uint32_t SegmentA = 0;
  std::uint32_t RingB = 0;  // RingA <= RingB; SegmentA < SegmentB within one ring
  std::uint32_t SegmentB = 0;
  SegmentContact Contact;
};

class RingContactFinder {
 public:
  // rings: closed rings (last vertex equal to the first). Found are: two
  // segments of one ring that meet where they do not simply follow each
  // other, segments that follow each other and fold back, a ring of fewer
  // than three segments of non-zero length (reported as a contact of its
  // segment 0 with itself), and every contact of two rings. Repeated
  // vertices are zero-length segments and count as nothing. Returns whether
  // any was found; contacts (when not null) gets all of them, in an order
  // that depends on the rings only. Without contacts it stops at the first.
  bool Find(std::span<const std::span<const GeoPoint>> rings, std::vector<RingContact>* contacts);

  // The same for lines: a line whose ends differ is open, its last segment
  // and its first do not follow each other, and a line of any number of
  // segments is fine; a line whose ends are equal is closed and found as a
  // ring is. Contacts count "rings" and segments as Find does.
  bool FindInLines(std::span<const std::span<const GeoPoint>> lines,
                   std::vector<RingContact>* contacts);

 private:
  struct Chain {
    double XMin;
    double XMax;
    double YMin;
    double YMax;
    double HeadYMin;  // y range of the vertices but the last
    double HeadYMax;
    double TailYMin;  // y range of the vertices but the first
    double TailYMax;
    std::uint32_t Ring;
    std::uint32_t First;  // the ring's index of the chain's first segment
    std::uint32_t Count;  // segments
    std::uint32_t Index;  // the chain's place among those of its ring
    bool Ascending;       // x grows along the ring
  };

  void buildChains(std::span<const GeoPoint> ring, std::uint32_t ringIndex);
  // The pairs of chains whose boxes meet, found through a packed tree of
  // the boxes. Reorders chains_.
  bool sweepTree();
  // Tests the segments of two chains whose x ranges overlap; false to stop.
  bool testChains(const Chain& a, const Chain& b);
  // True when the chains cannot meet, seen from which one lies above the
  // other at every vertex of their common x range; false when unsure.
  bool chainsSeparate(const Chain& a, const Chain& b) const;
  // Tests two segments; false to stop.
  bool testSegments(std::uint32_t ringA, std::uint32_t segmentA, std::uint32_t ringB,
                    std::uint32_t segmentB);
  bool record(std::uint32_t ringA, std::uint32_t segmentA, std::uint32_t ringB,
              std::uint32_t segmentB, const SegmentContact& contact);
  // For a ring with zero-length segments: the next or previous segment of
  // non-zero length.
  std::uint32_t nextLong(std::uint32_t ring, std::uint32_t segment) const;

  std::span<const std::span<const GeoPoint>> rings_;
  std::vector<Chain> chains_;
  bool find(std::span<const std::span<const GeoPoint>> rings, std::vector<RingContact>* contacts);

  std::vector<std::uint8_t> ringHasRepeats_;
  std::vector<std::uint8_t> ringOpen_;  // a line whose ends differ
  bool pointLinesFine_ = false;         // lines, not rings, are searched
  std::vector<std::uint32_t> ringChains_;
  std::vector<RingContact>* contacts_ = nullptr;
  bool found_ = false;
};

}  // namespace curvista
