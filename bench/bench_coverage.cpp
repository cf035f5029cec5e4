// Speed of the coverage topology: the distinct vertices, the vertex grid and
// the whole build (vertices, near-vertex merge, junctions, adjacency, arcs)
// on a generated coverage of about a million ring points, per thread count;
// and the build and the sweep over the boundaries on long thin slivers side
// by side, whose boxes overlap thousands of others'.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "CoverageSeparation.h"
#include "CoverageTopology.h"
#include "CoverageVertexGrid.h"
#include "CoverageVertexIds.h"

namespace curvista {
namespace {

// A jittered grid of cells x cells quadrilaterals whose shared edges carry
// the same wiggly points on both sides, and every tenth cell an island in a
// hole: about 100 ring points per cell, each boundary point twice.
CoverageRings gridCoverage(int cells) {
  constexpr int inner = 24;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  std::vector<GeoPoint> nodes;
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      nodes.push_back(
          {500000 + 1000 * (i + jitter(random)), 5500000 + 1000 * (j + jitter(random))});
    }
  }
  const auto node = [&](int i, int j) {
    return nodes[static_cast<std::size_t>(j * (cells + 1) + i)];
  };
  // The wiggle of an edge depends on the edge only, so both cells get it.
  const auto edge = [&](int i0, int j0, int i1, int j1, std::vector<GeoPoint>& out) {
    const GeoPoint a = node(i0, j0);
    const GeoPoint b = node(i1, j1);
    std::mt19937_64 wiggle(static_cast<uint64_t>((j0 * (cells + 1) + i0) * 2 + (i1 != i0 ? 0 : 1)));
    std::uniform_real_distribution<double> off(-0.03, 0.03);
    std::vector<GeoPoint> points{a};
    for (int k = 1; k <= inner; ++k) {
      const double t = static_cast<double>(k) / (inner + 1);
      const double o = off(wiggle);
      points.push_back(
          {a.X + (b.X - a.X) * t - (b.Y - a.Y) * o, a.Y + (b.Y - a.Y) * t + (b.X - a.X) * o});
    }
    out.insert(out.end(), points.begin(), points.end() - 1);
  };
  const auto reversedEdge = [&](int i0, int j0, int i1, int j1, std::vector<GeoPoint>& out) {
    std::vector<GeoPoint> forward;
    edge(i0, j0, i1, j1, forward);
    forward.push_back(node(i1, j1));
    out.insert(out.end(), forward.rbegin(), forward.rend() - 1);
  };
  CoverageRings rings;
  std::vector<GeoPoint> ring;
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      ring.clear();
      edge(i, j, i, j + 1, ring);
      edge(i, j + 1, i + 1, j + 1, ring);
      reversedEdge(i + 1, j, i + 1, j + 1, ring);
      reversedEdge(i, j, i + 1, j, ring);
      rings.AddRing(ring);
      if ((j * cells + i) % 10 == 3) {
        const GeoPoint a = node(i, j);
        const GeoPoint c = node(i + 1, j + 1);
        std::vector<GeoPoint> island;
        for (int k = 0; k < 40; ++k) {
          const double angle = -2 * M_PI * k / 40;
          island.push_back(
              {(a.X + c.X) / 2 + 150 * std::cos(angle), (a.Y + c.Y) / 2 + 150 * std::sin(angle)});
        }
        rings.AddRing(island);
        rings.AddRing(std::vector<GeoPoint>(island.rbegin(), island.rend()));
      }
    }
  }
  return rings;
}

const CoverageRings& coverage() {
  static const CoverageRings rings = gridCoverage(100);
  return rings;
}

// Long thin strips side by side, slanted at 45 degrees and sharing their
// long sides (as gen_layers' slivers layer): every boundary's box holds
// thousands of others.
CoverageRings sliverCoverage(int slivers) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> wiggle(-0.3, 0.3);
  const auto side = [&](int k) {
    std::vector<GeoPoint> points;
    for (int v = 0; v < 6; ++v) {
      const double along = 1000.0 * v;
      points.push_back(
          {500000 + k + along + (v == 0 || v == 5 ? 0 : wiggle(random)), 5500000 + along});
    }
    return points;
  };
  CoverageRings rings;
  std::vector<GeoPoint> left = side(0);
  for (int k = 0; k < slivers; ++k) {
    const std::vector<GeoPoint> right = side(k + 1);
    std::vector<GeoPoint> ring(left);
    ring.insert(ring.end(), right.rbegin(), right.rend());
    rings.AddRing(ring);
    left = right;
  }
  return rings;
}

const CoverageRings& slivers() {
  static const CoverageRings rings = sliverCoverage(50000);
  return rings;
}

void threadArgs(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2)->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_DistinctVertices(benchmark::State& state) {
  const CoverageRings& rings = coverage();
  std::vector<GeoPoint> vertices;
  std::vector<uint32_t> ids;
  for (auto _ : state) {
    FindDistinctVertices(rings.Points(), static_cast<int>(state.range(0)), vertices, ids);
    benchmark::DoNotOptimize(vertices.data());
  }
  state.counters["points"] = static_cast<double>(rings.Points().size());
}
BENCHMARK(BM_DistinctVertices)->Apply(threadArgs);

void BM_VertexGrid(benchmark::State& state) {
  std::vector<GeoPoint> vertices;
  std::vector<uint32_t> ids;
  FindDistinctVertices(coverage().Points(), 1, vertices, ids);
  for (auto _ : state) {
    const CoverageVertexGrid grid(vertices, 40.0, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(grid.Usable());
  }
}
BENCHMARK(BM_VertexGrid)->Apply(threadArgs);

void BM_CoverageTopology(benchmark::State& state) {
  const CoverageRings& rings = coverage();
  for (auto _ : state) {
    const CoverageTopology topology =
        BuildCoverageTopology(rings, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(topology.ArcCount());
  }
}
BENCHMARK(BM_CoverageTopology)->Apply(threadArgs);

void BM_SliverTopology(benchmark::State& state) {
  for (auto _ : state) {
    const CoverageTopology topology =
        BuildCoverageTopology(slivers(), static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(topology.ArcCount());
  }
  state.counters["points"] = static_cast<double>(slivers().Points().size());
}
BENCHMARK(BM_SliverTopology)->Apply(threadArgs);

// The sweep that settles which of the slivers' boundaries may meet, on
// their input points.
void BM_SliverSeparation(benchmark::State& state) {
  const CoverageTopology topology = BuildCoverageTopology(slivers(), 1);
  std::vector<std::vector<GeoPoint>> arcs(topology.ArcCount());
  for (std::size_t a = 0; a < arcs.size(); ++a) {
    for (const uint32_t id : topology.Arc(a)) arcs[a].push_back(topology.Vertices[id]);
  }
  const std::vector<std::span<const GeoPoint>> lines(arcs.begin(), arcs.end());
  LineSeparation separation;
  std::vector<uint8_t> marked;
  for (auto _ : state) {
    marked.assign(lines.size(), 0);
    benchmark::DoNotOptimize(separation.Mark(lines, marked));
  }
  state.counters["arcs"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_SliverSeparation)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace curvista

BENCHMARK_MAIN();
