#include "SmoothedContactProof.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace curvista {

namespace {

bool finite(const GeoExtent& box) {
  return std::isfinite(box.XMin) && std::isfinite(box.XMax) && std::isfinite(box.YMin) &&
         std::isfinite(box.YMax);
}

GeoExtent boxOf(std::span<const GeoPoint> points) {
  GeoExtent box{points[0].X, points[0].Y, points[0].X, points[0].Y};
  for (const GeoPoint& p : points) {
    box.XMin = p.X < box.XMin ? p.X : box.XMin;
    box.XMax = p.X > box.XMax ? p.X : box.XMax;
    box.YMin = p.Y < box.YMin ? p.Y : box.YMin;
    box.YMax = p.Y > box.YMax ? p.Y : box.YMax;
  }
  return box;
}

// Whether no segment of the closed ring reaches into the box, and if so the
// ring's winding number around p, a point in the box: with every segment
// clear of the box, one that spans p's y lies wholly left or wholly right
// of p, so comparisons alone count the crossings of the ray toward
// growing x.
bool ringAvoidsBox(std::span<const GeoPoint> ring, const GeoExtent& box, const GeoPoint& p,
                   int& winding) {
  winding = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    const GeoPoint& a = ring[i];
    const GeoPoint& b = ring[i + 1];
    const bool clear = std::max(a.X, b.X) < box.XMin || std::min(a.X, b.X) > box.XMax ||
                       std::max(a.Y, b.Y) < box.YMin || std::min(a.Y, b.Y) > box.YMax;
    if (!clear) {
      return false;
    }
    const bool right = std::min(a.X, b.X) > box.XMax;
    if (right && a.Y <= p.Y && b.Y > p.Y) {
      ++winding;
    } else if (right && a.Y > p.Y && b.Y <= p.Y) {
      --winding;
    }
  }
  return true;
}

}  // namespace

namespace {

// The error bound of an orientation's estimate, as ExactOrientation takes
// it: an estimate beyond it has the exact sign.
constexpr double epsilon = 0x1p-53;
constexpr double errorBound = (3.0 + 16.0 * epsilon) * epsilon;

// What the walk around the centre found for segments first..last - 1:
// how many turn strictly the given way (sign +1 left, -1 right), how
// many pass the ray from the centre toward growing x, and the box of
// their points.
struct Walk {
  std::size_t Turning = 0;
  std::size_t Passing = 0;
};

void walkPlain(std::span<const GeoPoint> ring, std::size_t first, std::size_t last,
               const GeoPoint& centre, double sign, Walk& walk, GeoExtent& box) {
  for (std::size_t i = first; i < last; ++i) {
    const GeoPoint& a = ring[i];
    const GeoPoint& b = ring[i + 1];
    const double ax = a.X - centre.X;
    const double ay = a.Y - centre.Y;
    const double bx = b.X - centre.X;
    const double by = b.Y - centre.Y;
    const double left = ax * by;
    const double right = ay * bx;
    const double det = (left - right) * sign;
    const double bound = errorBound * (std::fabs(left) + std::fabs(right));
    walk.Turning += det > bound ? 1 : 0;
    // Turning left, a segment from below the centre's y to its y or above
    // passes the ray on the side of growing x; turning right, one from
    // above to below does. Mirrored by the sign, the test is one.
    walk.Passing += (ay * sign < 0.0 && by * sign >= 0.0) ? 1 : 0;
    box.XMin = b.X < box.XMin ? b.X : box.XMin;
    box.XMax = b.X > box.XMax ? b.X : box.XMax;
    box.YMin = b.Y < box.YMin ? b.Y : box.YMin;
    box.YMax = b.Y > box.YMax ? b.Y : box.YMax;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The walk below reads a ring's points as one array of doubles.
static_assert(sizeof(GeoPoint) == 2 * sizeof(double) && offsetof(GeoPoint, Y) == sizeof(double));

// The same walk, four segments at a time; the sums and the box come out
// the same, being counts and comparisons. No fused multiply-add: the
// bound is that of separately rounded products.
__attribute__((target("avx2"))) std::size_t walkAvx2(std::span<const GeoPoint> ring,
                                                     const GeoPoint& centre, double sign,
                                                     Walk& walk, GeoExtent& box) {
  const std::size_t segments = ring.size() - 1;
  const __m256d cx = _mm256_set1_pd(centre.X);
  const __m256d cy = _mm256_set1_pd(centre.Y);
  const __m256d s = _mm256_set1_pd(sign);
  const __m256d bound = _mm256_set1_pd(errorBound);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  __m256d xMin = _mm256_set1_pd(ring[0].X);
  __m256d xMax = xMin;
  __m256d yMin = _mm256_set1_pd(ring[0].Y);
  __m256d yMax = yMin;
  std::size_t i = 0;
  for (; i + 4 <= segments; i += 4) {
    // Points i..i+3 and i+1..i+4 as x and y, in the same lane order.
    const double* from = &ring[i].X;
    const __m256d a01 = _mm256_loadu_pd(from);
    const __m256d a23 = _mm256_loadu_pd(from + 4);
    const __m256d b01 = _mm256_loadu_pd(from + 2);
    const __m256d b23 = _mm256_loadu_pd(from + 6);
    const __m256d bxRaw = _mm256_unpacklo_pd(b01, b23);
    const __m256d byRaw = _mm256_unpackhi_pd(b01, b23);
    const __m256d ax = _mm256_sub_pd(_mm256_unpacklo_pd(a01, a23), cx);
    const __m256d ay = _mm256_sub_pd(_mm256_unpackhi_pd(a01, a23), cy);
    const __m256d bx = _mm256_sub_pd(bxRaw, cx);
    const __m256d by = _mm256_sub_pd(byRaw, cy);
    const __m256d left = _mm256_mul_pd(ax, by);
    const __m256d right = _mm256_mul_pd(ay, bx);
    const __m256d det = _mm256_mul_pd(_mm256_sub_pd(left, right), s);
    const __m256d limit = _mm256_mul_pd(
        bound, _mm256_add_pd(_mm256_and_pd(left, magnitude), _mm256_and_pd(right, magnitude)));
    const int turning = _mm256_movemask_pd(_mm256_cmp_pd(det, limit, _CMP_GT_OQ));
    const __m256d below = _mm256_cmp_pd(_mm256_mul_pd(ay, s), zero, _CMP_LT_OQ);
    const __m256d above = _mm256_cmp_pd(_mm256_mul_pd(by, s), zero, _CMP_GE_OQ);
    const int passing = _mm256_movemask_pd(_mm256_and_pd(below, above));
    walk.Turning += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(turning)));
    walk.Passing += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(passing)));
    xMin = _mm256_min_pd(xMin, bxRaw);
    xMax = _mm256_max_pd(xMax, bxRaw);
    yMin = _mm256_min_pd(yMin, byRaw);
    yMax = _mm256_max_pd(yMax, byRaw);
  }
  alignas(32) double lanes[4][4];
  _mm256_store_pd(lanes[0], xMin);
  _mm256_store_pd(lanes[1], xMax);
  _mm256_store_pd(lanes[2], yMin);
  _mm256_store_pd(lanes[3], yMax);
  for (int k = 0; k < 4; ++k) {
    box.XMin = lanes[0][k] < box.XMin ? lanes[0][k] : box.XMin;
    box.XMax = lanes[1][k] > box.XMax ? lanes[1][k] : box.XMax;
    box.YMin = lanes[2][k] < box.YMin ? lanes[2][k] : box.YMin;
    box.YMax = lanes[3][k] > box.YMax ? lanes[3][k] : box.YMax;
  }
  return i;
}

const bool processorHasAvx2 = __builtin_cpu_supports("avx2");
#else
std::size_t walkAvx2(std::span<const GeoPoint>, const GeoPoint&, double, Walk&, GeoExtent&) {
  return 0;
}
const bool processorHasAvx2 = false;
#endif

}  // namespace

bool RingProvedSimple(std::span<const GeoPoint> ring, GeoExtent* box) {
  const std::size_t n = ring.size();
  if (n < 4 || !(ring.front() == ring.back())) {
    return false;
  }
  // Any point will do as the centre; the middle of the box of every
  // eighth vertex (of every vertex, on a short ring) lies inside most
  // rings that the proof can settle.
  const std::size_t stride = n < 64 ? 1 : 8;
  GeoExtent sample{ring[0].X, ring[0].Y, ring[0].X, ring[0].Y};
  for (std::size_t i = 0; i < n; i += stride) {
    const GeoPoint& p = ring[i];
    sample.XMin = p.X < sample.XMin ? p.X : sample.XMin;
    sample.XMax = p.X > sample.XMax ? p.X : sample.XMax;
    sample.YMin = p.Y < sample.YMin ? p.Y : sample.YMin;
    sample.YMax = p.Y > sample.YMax ? p.Y : sample.YMax;
  }
  const GeoPoint centre{sample.XMin / 2 + sample.XMax / 2, sample.YMin / 2 + sample.YMax / 2};
  if (!std::isfinite(centre.X) || !std::isfinite(centre.Y)) {
    return false;
  }
  // Every segment turns strictly one way around the centre, so its angle
  // seen from there grows (or falls) along the whole ring, by less than a
  // half turn per segment. Counting the segments that pass the ray from
  // the centre toward growing x tells how often the ring goes round; once,
  // and every ray from the centre meets the ring in one point only.
  //
  // The turn of each segment is the sign of an orientation, taken only
  // where its estimate clears its error bound: a segment too near a line
  // through the centre to tell fails the proof. A NaN fails every
  // comparison, and an infinity leaves the box not finite.
  const double sign = (ring[0].X - centre.X) * (ring[1].Y - centre.Y) -
                                  (ring[0].Y - centre.Y) * (ring[1].X - centre.X) >
                              0.0
                          ? 1.0
                          : -1.0;
  Walk walk;
  GeoExtent found{ring[0].X, ring[0].Y, ring[0].X, ring[0].Y};
  const std::size_t done = processorHasAvx2 ? walkAvx2(ring, centre, sign, walk, found) : 0;
  walkPlain(ring, done, n - 1, centre, sign, walk, found);
  if (walk.Turning != n - 1 || walk.Passing != 1 || !finite(found)) {
    return false;
  }
  if (box != nullptr) {
    *box = found;
  }
  return true;
}

bool SmoothedContactProof::RingsProvedSimple(std::span<const std::span<const GeoPoint>> outputs) {
  provedSimple_ = false;
  if (outputs.empty()) {
    return false;
  }
  boxes_.resize(outputs.size());
  for (std::size_t r = 0; r < outputs.size(); ++r) {
    if (!RingProvedSimple(outputs[r], &boxes_[r])) {
      return false;
    }
  }
  provedSimple_ = true;
  return true;
}

bool SmoothedContactProof::RingsProvedApart(std::span<const std::span<const GeoPoint>> inputs,
                                            std::span<const std::span<const GeoPoint>> outputs) {
  const std::size_t count = outputs.size();
  // One proof of simplicity serves one call.
  const bool proved = provedSimple_;
  provedSimple_ = false;
  if (!proved || boxes_.size() != count || (count > 1 && inputs.size() != count)) {
    return false;
  }
  if (count == 1) {
    return true;
  }
  boxes_.resize(count);
  for (const std::span<const GeoPoint> ring : inputs) {
    if (ring.size() < 2 || !(ring.front() == ring.back())) {
      return false;
    }
    boxes_.push_back(boxOf(ring));
    if (!finite(boxes_.back())) {
      return false;
    }
  }
  // Pairs whose boxes are apart, as smoothed and in the input, meet
  // nowhere, and one lies inside the other neither before nor after. The
  // others, in order of their boxes' joint x, must show it ring by ring.
  auto joint = [this, count](std::size_t r) {
    const GeoExtent& a = boxes_[r];
    const GeoExtent& b = boxes_[count + r];
    return GeoExtent{std::min(a.XMin, b.XMin), std::min(a.YMin, b.YMin), std::max(a.XMax, b.XMax),
                     std::max(a.YMax, b.YMax)};
  };
  auto meet = [](const GeoExtent& a, const GeoExtent& b) {
    return a.XMin <= b.XMax && b.XMin <= a.XMax && a.YMin <= b.YMax && b.YMin <= a.YMax;
  };
  order_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    order_[i] = i;
  }
  std::sort(order_.begin(), order_.end(),
            [&joint](std::size_t a, std::size_t b) { return joint(a).XMin < joint(b).XMin; });
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t a = order_[i];
    const GeoExtent boxA = joint(a);
    for (std::size_t k = i + 1; k < count && joint(order_[k]).XMin <= boxA.XMax; ++k) {
      const std::size_t b = order_[k];
      if (!meet(boxes_[a], boxes_[b]) && !meet(boxes_[count + a], boxes_[count + b])) {
        continue;
      }
      if (!ringsStayApart(inputs, outputs, a, b) && !ringsStayApart(inputs, outputs, b, a)) {
        return false;
      }
    }
  }
  return true;
}

bool SmoothedContactProof::ringsStayApart(std::span<const std::span<const GeoPoint>> inputs,
                                          std::span<const std::span<const GeoPoint>> outputs,
                                          std::size_t outer, std::size_t inner) const {
  const std::size_t count = outputs.size();
  int windingOutput = 0;
  int windingInput = 0;
  return ringAvoidsBox(outputs[outer], boxes_[inner], outputs[inner][0], windingOutput) &&
         ringAvoidsBox(inputs[outer], boxes_[count + inner], inputs[inner][0], windingInput) &&
         (windingOutput != 0) == (windingInput != 0);
}

}  // namespace curvista
