/*
 * Drives the smoothing kernel directly with small point lists, long zigzags and runs at its size
 * limit, and pins coordinates, vertex counts, callbacks and refusals. Control goes through the
 * smooth helpers, or the same calls made by hand: StartRun with the vertex count, AddVertex for
 * each point, SmoothRun with the degree, then Run to read the result. One kernel may take several
 * runs in turn, and a later run must not show traces of an earlier one. The expected counts rest
 * on one rule: a pass turns n vertices, two or more, into 2n - 2 and keeps both ends in place.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "FakeSmoothingHost.h"
#include "PumpBound.h"
#include "SmoothKernel.h"

namespace curvista {
namespace {

struct Pt {
  double x;
  double y;
};

// The result is copied out of the kernel, so it stays valid when the kernel takes its next run or,
// in the overload below, is destroyed. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::vector<TSmoothVertex> smooth(SmoothKernel& kernel, const std::vector<Pt>& in, int degree) {
  EXPECT_TRUE(kernel.StartRun(in.size()));
  for (const Pt& p : in) {
    kernel.AddVertex(p.x, p.y);
  }
  EXPECT_EQ(kernel.SmoothRun(degree), srOk);
  const auto run = kernel.Run();
  return {run.begin(), run.end()};
}

std::vector<TSmoothVertex> smooth(const std::vector<Pt>& in, int degree) {
  SmoothKernel kernel;
  return smooth(kernel, in, degree);
}

void expectNear(const TSmoothVertex& v, Pt expected, const char* what) {
  SCOPED_TRACE(what);
  // The reference digits are given to six decimals.
  EXPECT_NEAR(v.X, expected.x, 6e-7);
  EXPECT_NEAR(v.Y, expected.y, 6e-7);
}

const std::vector<Pt> corner = {{0, 0}, {10, 0}, {10, 10}};

// A long zigzag, and how many vertices the passes of smoothing it read in
// all (each pass turns n vertices into 2n - 2).
std::vector<Pt> zigzag(int n) {
  std::vector<Pt> points;
  for (int i = 0; i < n; ++i)
    points.push_back({static_cast<double>(i), static_cast<double>(i % 7)});
  return points;
}
// For n = 1000 and degree 3 this gives 1000 + 1998 + 3994 = 6992. The size of the last pass's
// output is not added, as no pass reads it.
long passInputs(long n, int degree) {
  long all = 0;
  for (int pass = 0; pass < degree; ++pass, n = 2 * n - 2) all += n;
  return all;
}

TEST(SmoothKernel, CornerAtEachDegreeMatchesHandWorkedDigits) {
  const auto d1 = smooth(corner, 1);
  ASSERT_EQ(d1.size(), 4u);
  expectNear(d1[0], {0, 0}, "first");
  expectNear(d1[1], {5, 0}, "midpoint");
  expectNear(d1[2], {7.484473, 2.468799}, "moved corner");
  expectNear(d1[3], {10, 10}, "last");
  // The corner moved by (-2.515527, 2.468799), about three quarters of the way to its target; DX
  // and DY are the quarter still left, about a third of that move.
  EXPECT_NEAR(d1[2].DX, -0.838575, 6e-7);
  EXPECT_NEAR(d1[2].DY, 0.822997, 6e-7);

  const auto d2 = smooth(corner, 2);
  ASSERT_EQ(d2.size(), 6u);
  expectNear(d2[1], {2.5, 0}, "pass-2 midpoint on the straight first half");
  expectNear(d2[2], {5, 0}, "pass-1 midpoint stays");
  // The plain midpoint of (5, 0) and the moved corner is (6.242237, 1.234400). The push of about
  // (0.173666, -0.170441) runs against the corner's DX and DY.
  expectNear(d2[3], {6.415903, 1.063959}, "new vertex pushed away from the target");
  expectNear(d2[4], {7.484473, 2.468799}, "moved corner stays");

  const auto d3 = smooth(corner, 3);
  ASSERT_EQ(d3.size(), 10u);
  // Looks for the point anywhere in the run, so the degree 3 checks do not pin the index of these
  // two vertices.
  auto holds = [&](Pt p) {
    for (const auto& v : d3) {
      if (std::fabs(v.X - p.x) < 6e-7 && std::fabs(v.Y - p.y) < 6e-7) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(holds({5.756277, 0.484552}));
  EXPECT_TRUE(holds({6.998513, 1.718951}));
  // The last segment is never split, so the corner is still the last but one.
  expectNear(d3[8], {7.484473, 2.468799}, "last but one at degree 3");
  for (const auto* run : {&d1, &d2, &d3}) {
    EXPECT_EQ(run->front().X, 0.0);
    EXPECT_EQ(run->front().Y, 0.0);
    EXPECT_EQ(run->back().X, 10.0);
    EXPECT_EQ(run->back().Y, 10.0);
  }
}

TEST(SmoothKernel, VertexCountsAndEndsPerDegree) {
  struct Case {
    std::size_t n;
    int degree;
    std::size_t out;
  };
  // A pass splits every segment but the last, adding n - 2 vertices: 4 becomes 6, 10, then 18. Two
  // vertices stay two, and runs of none or one come back unchanged.
  const Case cases[] = {
      {0, 3, 0}, {1, 3, 1}, {2, 1, 2},  {2, 3, 2},  {3, 1, 4},   {3, 2, 6},    {3, 3, 10},
      {4, 0, 4}, {4, 1, 6}, {4, 2, 10}, {4, 3, 18}, {50, 1, 98}, {50, 2, 194}, {50, 3, 386},
  };
  // Shared by all cases on purpose: the run of 4 at degree 0 follows one that grew to 10, so
  // leftovers would show in the count.
  SmoothKernel kernel;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n=" << c.n << " degree=" << c.degree);
    std::vector<Pt> in;
    for (std::size_t i = 0; i < c.n; ++i) {
      const double t = static_cast<double>(i);
      in.push_back({t * 3 + std::sin(t), std::cos(t * 0.7) * 5});
    }
    const auto out = smooth(kernel, in, c.degree);
    ASSERT_EQ(out.size(), c.out);
    if (c.n > 0) {
      EXPECT_EQ(out.front().X, in.front().x);
      EXPECT_EQ(out.front().Y, in.front().y);
      EXPECT_EQ(out.back().X, in.back().x);
      EXPECT_EQ(out.back().Y, in.back().y);
    }
    if (c.n <= 2) {
      for (std::size_t i = 0; i < c.n; ++i) {
        EXPECT_EQ(out[i].X, in[i].x);
        EXPECT_EQ(out[i].Y, in[i].y);
      }
    }
  }
}

TEST(SmoothKernel, EvenlySpacedStraightRunStaysOnItsLine) {
  const auto out = smooth({{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}}, 3);
  // Three passes give 8n - 14 vertices: 5 becomes 8, 14, then 26.
  ASSERT_EQ(out.size(), 8u * 5 - 14);
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].Y, 0.0) << i;
    if (i > 0) {
      EXPECT_GT(out[i].X, out[i - 1].X) << i;
    }
  }
  // Away from the end each vertex is its own target, so nothing moves and
  // every segment is halved exactly. The last interior vertex has the run's
  // end, not a midpoint, as its follower: its target lies a little ahead and
  // the near-straight weight (just below zero) nudges it back by a hair.
  for (std::size_t i = 0; i <= 16; ++i) {
    // The spacing of 2 is halved three times to 0.25, so index 16 is x = 4. Indices 17 to 23 are
    // checked only for their order and Y.
    EXPECT_EQ(out[i].X, 0.25 * static_cast<double>(i)) << i;
  }
  EXPECT_NEAR(out[24].X, 6.0, 1e-4);
  EXPECT_NE(out[24].X, 6.0);
  EXPECT_EQ(out.back().X, 8.0);
}

TEST(SmoothKernel, DegenerateGeometryStaysFinite) {
  const double rightAngleWeight = 0.7499853;
  {
    SCOPED_TRACE("vertex on its preceding neighbour (b = 0): target is the neighbours' midpoint");
    const auto out = smooth({{0, 0}, {0, 0}, {10, 0}}, 1);
    ASSERT_EQ(out.size(), 4u);
    // Input vertex 1 lands at index 2, behind the midpoint put in before it. Its neighbours are
    // (0, 0) and (10, 0), so it goes 0.7499853 of the way to (5, 0), to about 3.74993.
    EXPECT_NEAR(out[2].X, rightAngleWeight * 5, 1e-6);
    EXPECT_EQ(out[2].Y, 0.0);
  }
  {
    SCOPED_TRACE("neighbours coincide (a = 0): the vertex moves onto them");
    // The fourth point is needed so that the segment after (10, 0) is split too. Both neighbours
    // are then the midpoint (5, 0); as the last segment it would stay whole and the neighbour
    // would be (0, 0).
    const auto out = smooth({{0, 0}, {10, 0}, {0, 0}, {0, 10}}, 1);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[2].X, 5.0);
    EXPECT_EQ(out[2].Y, 0.0);
  }
  {
    SCOPED_TRACE("collinear run whose cosine rounds below -1: treated as straight");
    // Keep every digit: the case depends on how these values round, and shorter ones could bring
    // the cosine back into range.
    const Pt v{2.4523004081873747, 0.95919426693751286};
    const auto out = smooth(
        {{1.3387664401253274, 1.3640703636619724}, v, {4.512149038445382, 0.21024228416727025}}, 1);
    ASSERT_EQ(out.size(), 4u);
    ASSERT_TRUE(std::isfinite(out[2].X) && std::isfinite(out[2].Y));
    EXPECT_NEAR(out[2].X, v.x, 1e-3);
    EXPECT_NEAR(out[2].Y, v.y, 1e-3);
  }
  {
    SCOPED_TRACE("collinear spike whose cosine rounds above 1: moved onto its target");
    const auto out = smooth({{7.9020553091922539, 3.9252393092058475},
                             {4.8039340359004505, 3.9948345046860352},
                             {5.2993730973847128, 3.9837051216532391}},
                            1);
    ASSERT_EQ(out.size(), 4u);
    ASSERT_TRUE(std::isfinite(out[2].X) && std::isfinite(out[2].Y));
    // A vertex moved all the way onto its target has nothing left to go, hence the zero DX and DY.
    EXPECT_NEAR(out[2].DX, 0.0, 1e-12);
    EXPECT_NEAR(out[2].DY, 0.0, 1e-12);
  }
}

TEST(SmoothKernel, ReusedRunsGiveTheSameResultAndTheHookRunsThroughout) {
  int calls = 0;
  SmoothKernel kernel([](void* context) { ++*static_cast<int*>(context); }, &calls);
  const std::vector<Pt> big = zigzag(1000);
  smooth(kernel, big, 3);
  // The hook is called while the passes subdivide, at least once per
  // bounded number of the vertices they read, however long the run.
  EXPECT_GE(calls, testing::MinimumPumps(passInputs(1000, 3)));
  const std::size_t capacity = kernel.Capacity();
  const auto again = smooth(kernel, corner, 3);
  // A short run after a long one must neither grow nor release the memory, and its vertices must
  // equal a fresh kernel's exactly.
  EXPECT_EQ(kernel.Capacity(), capacity);
  const auto fresh = smooth(corner, 3);
  ASSERT_EQ(again.size(), fresh.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(again[i].X, fresh[i].X);
    EXPECT_EQ(again[i].Y, fresh[i].Y);
  }

  // Appending past the announced count grows the run and keeps what it held.
  SmoothKernel underAnnounced;
  ASSERT_TRUE(underAnnounced.StartRun(2));
  for (const Pt& p : big) {
    underAnnounced.AddVertex(p.x, p.y);
  }
  ASSERT_EQ(underAnnounced.SmoothRun(1), srOk);
  const auto expected = smooth(big, 1);
  ASSERT_EQ(underAnnounced.Run().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(underAnnounced.Run()[i].X, expected[i].X) << i;
    ASSERT_EQ(underAnnounced.Run()[i].Y, expected[i].Y) << i;
  }
}

TEST(SmoothKernel, HostIsCalledThroughoutOrOnlyWhenItsPendingFlagIsSet) {
  std::atomic<bool> pending{false};
  // Builds a new host and kernel for each combination, so the calls counted belong to that run
  // alone. The flag is set beforehand and does not change while the passes run.
  auto callsFor = [&](bool withFlag, bool pendingNow) {
    pending = pendingNow;
    FakeSmoothingHost host(3, withFlag ? &pending : nullptr);
    SmoothKernel kernel(host);
    smooth(kernel, zigzag(1000), 3);
    return host.messageCalls;
  };
  const long atLeast = testing::MinimumPumps(passInputs(1000, 3));
  EXPECT_GE(callsFor(false, false), atLeast) << "without a flag, the host is called throughout";
  EXPECT_GE(callsFor(true, true), atLeast) << "with its flag set, the host is called throughout";
  EXPECT_EQ(callsFor(true, false), 0) << "with its flag clear, the host is left alone";
}

TEST(SmoothKernel, RunLimitHoldsAtEveryStage) {
  SmoothKernel kernel;
  EXPECT_FALSE(kernel.StartRun(MaxRunVertices + 1));
  EXPECT_EQ(kernel.Capacity(), 0u) << "an oversized part must not reserve memory";
  struct Case {
    std::size_t n;
    int degree;
    SmoothResult result;
    std::size_t out;
  };
  // Degree 3 gives 8n - 14: 625,001 vertices become 4,999,994, which fits, and one more gives
  // 5,000,002, which does not. Degree 1 gives 2n - 2 and reaches 5,000,000 exactly. The out value
  // of a refused case is not read.
  const Case cases[] = {
      {625'001, 3, srOk, 4'999'994},
      {625'002, 3, srTooManyVertices, 0},
      {2'500'001, 1, srOk, 5'000'000},
      {2'500'002, 1, srTooManyVertices, 0},
      {MaxRunVertices, 0, srOk, MaxRunVertices},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n=" << c.n << " degree=" << c.degree);
    // This succeeds for the refused cases too, since their input is within the limit; it is
    // SmoothRun that turns them down for what the passes would produce.
    ASSERT_TRUE(kernel.StartRun(c.n));
    for (std::size_t i = 0; i < c.n; ++i) {
      kernel.AddVertex(static_cast<double>(i), static_cast<double>(i & 1));
    }
    ASSERT_EQ(kernel.SmoothRun(c.degree), c.result);
    // Checked after a refusal as well: growing for the passes must not take the capacity past the
    // limit.
    EXPECT_LE(kernel.Capacity(), MaxRunVertices);
    if (c.result == srOk) {
      EXPECT_EQ(kernel.Run().size(), c.out);
      EXPECT_EQ(kernel.Run().back().X, static_cast<double>(c.n - 1));
    }
  }
}

}  // namespace
}  // namespace curvista
