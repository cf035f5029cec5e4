#pragma once
// Coverages written by the tests themselves: a grid of cells whose shared
// edges carry the same wiggly vertices on both sides, as polygon text.

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "GisTypes.h"

namespace curvista::coverage_fixtures {

// cells x cells quadrilaterals over jittered nodes 100 apart; every edge has
// `inner` wiggly vertices between its nodes. Cell (i, j) is at index j * cells + i.
class Grid {
 public:
  Grid(int cells, int inner) : cells_(cells), inner_(inner) {}

  std::vector<GeoPoint> Cell(int i, int j) const {
    std::vector<GeoPoint> ring;
    append(ring, edge(i, j, i + 1, j));
    append(ring, edge(i + 1, j, i + 1, j + 1));
    append(ring, reversed(edge(i, j + 1, i + 1, j + 1)));
    append(ring, reversed(edge(i, j, i, j + 1)));
    ring.push_back(ring.front());
    return ring;
  }

  static std::string RingText(const std::vector<GeoPoint>& ring) {
    std::ostringstream text;
    text.precision(17);
    text << '(';
    for (std::size_t k = 0; k < ring.size(); ++k) {
      text << (k ? "," : "") << ring[k].X << ' ' << ring[k].Y;
    }
    text << ')';
    return text.str();
  }

  std::string CellText(int i, int j) const { return "POLYGON(" + RingText(Cell(i, j)) + ")"; }

 private:
  static double noise(uint64_t key) {
    key = (key ^ (key >> 31)) * 0x7fb5d329728ea185ULL;
    key = (key ^ (key >> 27)) * 0x81dadef4bc2dd44dULL;
    key ^= key >> 33;
    return static_cast<double>(key % 100000) / 100000.0 - 0.5;  // -0.5 .. 0.5
  }
  GeoPoint node(int i, int j) const {
    const uint64_t key = static_cast<uint64_t>(j) * 1000 + static_cast<uint64_t>(i);
    return {i * 100.0 + 20 * noise(key * 2 + 1), j * 100.0 + 20 * noise(key * 2 + 2)};
  }
  // The edge from node (i0, j0) to node (i1, j1), both ends included; the
  // same points whichever cell asks.
  std::vector<GeoPoint> edge(int i0, int j0, int i1, int j1) const {
    const GeoPoint a = node(i0, j0);
    const GeoPoint b = node(i1, j1);
    const uint64_t key = static_cast<uint64_t>((j0 * 1000 + i0) * 2 + (i1 != i0 ? 0 : 1));
    std::vector<GeoPoint> points{a};
    for (int k = 1; k <= inner_; ++k) {
      const double t = static_cast<double>(k) / (inner_ + 1);
      const double off = 15 * noise(key * 64 + static_cast<uint64_t>(k));
      points.push_back({a.X + (b.X - a.X) * t - (b.Y - a.Y) / 100 * off,
                        a.Y + (b.Y - a.Y) * t + (b.X - a.X) / 100 * off});
    }
    points.push_back(b);
    return points;
  }
  static std::vector<GeoPoint> reversed(std::vector<GeoPoint> points) {
    return {points.rbegin(), points.rend()};
  }
  // Appends all but the last point: the next edge starts there.
  static void append(std::vector<GeoPoint>& ring, const std::vector<GeoPoint>& points) {
    ring.insert(ring.end(), points.begin(), points.end() - 1);
  }

  int cells_;
  int inner_;
};

}  // namespace curvista::coverage_fixtures
