#pragma once
// The shared boundaries of a polygon coverage, found from the geometry alone:
// the distinct vertices, the arcs between nodes and, for every ring, the arcs
// it is made of in its own order. Plain values; owns nothing beyond its
// vectors.
//
// Two rings share a boundary where they use the same edge (the same two
// vertices, identical coordinates); a node is a vertex where three or more
// edges meet or where the set of rings along the boundary changes. Cut at the
// nodes, every edge belongs to exactly one arc, so smoothing each arc once
// and rebuilding the rings from the arcs gives neighbours the very same
// boundary points.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "GisTypes.h"

namespace curvista {

// The rings of the coverage, each a cycle of vertices: no closing repeat of
// the first vertex and no vertex equal to the one before it (the last one
// not equal to the first either), at least three vertices. A line network
// adds its open lines too (AddLine): paths whose two ends are nodes. Owns its points,
// held in one block that grows in place where the system can (a million
// ring points are read before anything else is done), so it moves but does
// not copy.
class CoverageRings {
 public:
  CoverageRings() = default;
  CoverageRings(CoverageRings&&) noexcept = default;
  CoverageRings& operator=(CoverageRings&&) noexcept = default;

  std::size_t RingCount() const { return starts_.size() - 1; }
  std::span<const GeoPoint> Ring(std::size_t r) const {
    return {points_.get() + starts_[r], points_.get() + starts_[r + 1]};
  }
  std::span<const GeoPoint> Points() const { return {points_.get(), size_}; }
  // Ring r is Points()[Starts()[r] .. Starts()[r + 1]).
  const std::vector<uint32_t>& Starts() const { return starts_; }
  // Appends one ring of at least three vertices as described above. Each
  // adder takes the Z and M of the points too, one per point, or none (then
  // 0 and 0 where other rings have some).
  void AddRing(std::span<const GeoPoint> ring, std::span<const GeoMeasure> measures = {});
  // Appends an open line of at least two vertices, none equal to the one
  // before it: no edge joins its last vertex to its first, and both ends
  // are nodes.
  void AddLine(std::span<const GeoPoint> line, std::span<const GeoMeasure> measures = {});
  // Appends a closed line of a network as a ring (above): its first vertex
  // is where the line begins and ends, so it is a node wherever another
  // line passes there, even along a stretch the two share.
  void AddClosedLine(std::span<const GeoPoint> line, std::span<const GeoMeasure> measures = {});
  // Z and M of Points(), one each; empty when no ring was given any.
  std::span<const GeoMeasure> Measures() const { return measures_; }
  bool IsOpen(std::size_t r) const { return !open_.empty() && open_[r] != 0; }
  // By ring, 1 for an open line; empty when every ring is closed.
  const std::vector<uint8_t>& OpenFlags() const { return open_; }
  // The closed lines, in ring order.
  const std::vector<uint32_t>& ClosedLines() const { return closedLines_; }

 private:
  struct Free {
    void operator()(GeoPoint* points) const;
  };
  std::unique_ptr<GeoPoint, Free> points_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::vector<uint32_t> starts_ = {0};
  std::vector<uint8_t> open_;
  std::vector<uint32_t> closedLines_;
  std::vector<GeoMeasure> measures_;
};

enum class CoverageArcKind : uint8_t {
  Line,  // from one node to another (possibly the same): smoothed with its ends fixed
  Ring,  // a whole boundary without any node: smoothed all round, listed without closing repeat
};

struct CoveragePiece {
  uint32_t Arc;
  bool Reversed;  // the ring walks the arc from its last vertex to its first
};

struct CoverageTopology {
  std::vector<GeoPoint> Vertices;  // the distinct vertices
  // Z and M of each vertex, where the rings have them (else empty): those
  // of its first occurrence in the rings' order. A vertex merged into a
  // near one takes that one's.
  std::vector<GeoMeasure> VertexMeasures;
  // Vertices where a later occurrence has other Z or M than the first one.
  std::size_t MeasuresDisagreeing = 0;
  std::vector<uint32_t> ArcVertices;
  std::vector<uint32_t> ArcStarts = {0};  // arc a is ArcVertices[ArcStarts[a] .. ArcStarts[a + 1])
  std::vector<CoverageArcKind> ArcKinds;
  std::vector<CoveragePiece> Pieces;
  // Ring r is Pieces[RingPieceStarts[r] .. [r + 1]); an open line's pieces
  // run from its first vertex to its last.
  std::vector<uint32_t> RingPieceStarts = {0};
  // Vertices of one ring found inside an edge of another and put into it.
  std::size_t JunctionsInserted = 0;
  // Vertices taken as another one they differ from only in the rounding of
  // their coordinates.
  std::size_t VerticesMerged = 0;
  // Pieces of a ring that could not be matched with the arc another ring
  // made of the same edges (boundaries that fold back on themselves): they
  // got an arc of their own, so the seam there is not kept.
  std::size_t UnmatchedPieces = 0;

  std::size_t ArcCount() const { return ArcKinds.size(); }
  std::span<const uint32_t> Arc(std::size_t a) const {
    return {ArcVertices.data() + ArcStarts[a], ArcVertices.data() + ArcStarts[a + 1]};
  }
  std::span<const CoveragePiece> RingPieces(std::size_t r) const {
    return {Pieces.data() + RingPieceStarts[r], Pieces.data() + RingPieceStarts[r + 1]};
  }
};

// Runs the parts that split well on `threads` threads (at least 1); the
// result is the same for every count. Throws std::length_error when the
// rings hold 2^32 - 1 vertices or more.
CoverageTopology BuildCoverageTopology(const CoverageRings& rings, int threads);

}  // namespace curvista
