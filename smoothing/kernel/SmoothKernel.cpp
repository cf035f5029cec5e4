#include "SmoothKernel.h"

#include <cmath>
#include <stdexcept>

#include "SmoothingHost.h"

namespace curvista {

namespace {

// Angles by which the vertices inserted in passes 2 and 3 are pushed back
// from the corner target. Pass 3 uses one angle for every new vertex. A
// second angle, 0.9880935, was once chosen by a test asking a vertex's kept
// angle to equal two different values at once; that never held, so no
// result ever depended on it and it is left out.
constexpr double pass2Angle = 0.785385;
constexpr double pass3Angle = 0.3126985;

// Divisor of the angle weight. It is deliberately 3.1415 and not pi: a
// straight vertex gets a weight a hair below zero, and every written digit
// depends on it.
constexpr double weightDivisor = 3.1415;

// The longest push passes 2 and 3 give a new vertex, as a share of the
// stretch between its two neighbours (see displaceNew).
constexpr double pushLimit = 0.25;

// Where a corner vertex is pulled: onto the line through its neighbours,
// (b + c) / 2 from the next one toward the previous one, b and c being the
// distances to them and a the distance between them.
struct CornerTarget {
  bool atPrevious;  // no chord to lie on, or a sharp corner cut
  double reach;     // (b + c) / 2
  double a;

  // The target's value of one coordinate (or of Z, or M), given its values
  // at the next and at the previous neighbour. The unclamped expression is
  // kept in this exact form and order: every written digit depends on it.
  double Along(double next, double previous) const {
    if (atPrevious) return previous;
    return next + (previous - next) * reach / a;
  }
};

// The reach is longer than the chord only at a corner sharper than 60
// degrees (at 60 degrees, a >= (b + c) / 2 with equality when b == c): the
// raw target lands beyond the previous neighbour and the corner vertex moves
// most of the way there, an out-and-back spike. Cut, the target stops at
// the previous neighbour, so the corner is cut off instead; every wider
// corner gets the raw target, bit for bit.
CornerTarget cornerTarget(double a, double b, double c, bool cut) {
  const double reach = (b + c) / 2;
  return {a == 0.0 || (cut && reach > a), reach, a};
}

}  // namespace

SmoothKernel::SmoothKernel(MessageHook hook, void* context) : hook_(hook), context_(context) {}

SmoothKernel::SmoothKernel(SmoothingHost& host)
    : hook_(nullptr), context_(nullptr), host_(&host), pending_(host.PendingMessages()) {}

void SmoothKernel::ProcessMessages() const {
  if (host_ != nullptr) {
    if (pending_ == nullptr || pending_->load(std::memory_order_relaxed)) {
      host_->ProcessMessages();
    }
  } else if (hook_ != nullptr) {
    hook_(context_);
  }
}

void SmoothKernel::ensureCapacity(WorkRun& run, std::size_t count) {
  if (count <= run.capacity) {
    return;
  }
  std::size_t grown = run.capacity + run.capacity / 2;
  if (grown > MaxRunVertices) {
    grown = MaxRunVertices;
  }
  const std::size_t capacity = grown > count ? grown : count;
  // The old content is not needed: runs are only grown before they are
  // (re)written from the start.
  run.data = std::make_unique_for_overwrite<TSmoothVertex[]>(capacity);
  run.capacity = capacity;
}

bool SmoothKernel::StartRun(std::size_t count) {
  measured_ = false;
  splitLast_ = false;
  input_.size = 0;
  if (count > MaxRunVertices) {
    return false;
  }
  ensureCapacity(input_, count);
  return true;
}

void SmoothKernel::growInputForAppend() {
  // A caller that appends past its announced count still gets a correct run,
  // as long as the limit holds; the vertices already stored are kept.
  std::size_t capacity = input_.capacity + input_.capacity / 2 + 16;
  if (capacity > MaxRunVertices) {
    capacity = MaxRunVertices;
  }
  if (capacity <= input_.size) {
    throw std::length_error("smoothing run holds more than MaxRunVertices vertices");
  }
  auto data = std::make_unique_for_overwrite<TSmoothVertex[]>(capacity);
  for (std::size_t i = 0; i < input_.size; ++i) {
    data[i] = input_.data[i];
  }
  input_.data = std::move(data);
  input_.capacity = capacity;
}

void SmoothKernel::AddVertex(double x, double y) {
  if (input_.size == input_.capacity) {
    growInputForAppend();
  }
  input_.data[input_.size++] = TSmoothVertex{x, y, vkKept, 0.0, 0.0};
}

bool SmoothKernel::StartRunWithMeasures(std::size_t count) {
  if (!StartRun(count)) {
    return false;
  }
  measured_ = true;
  inputMeasures_.clear();
  inputMeasures_.reserve(count);
  return true;
}

void SmoothKernel::AddVertexWithMeasures(double x, double y, double z, double m) {
  AddVertex(x, y);
  inputMeasures_.push_back(SmoothMeasure{z, m, 0.0, 0.0});
}

SmoothResult SmoothKernel::SmoothRun(int degree) {
  if (degree < 0 || degree > 3) {
    throw std::invalid_argument("smoothing degree must be 0 to 3");
  }
  return measured_ ? smoothPasses<true>(degree) : smoothPasses<false>(degree);
}

template <bool withMeasures>
SmoothResult SmoothKernel::smoothPasses(int degree) {
  for (int pass = 1; pass <= degree; ++pass) {
    const std::size_t n = input_.size;
    const std::size_t m = n >= 2 ? 2 * n - (splitLast_ ? 1 : 2) : n;
    // Checked before anything is reserved, so an oversized part costs no
    // memory.
    if (m > MaxRunVertices) {
      return srTooManyVertices;
    }
    ensureCapacity(output_, m);
    if constexpr (withMeasures) {
      outputMeasures_.resize(m);
    }
    if (pending_ != nullptr) {
      subdivide<HookKind::pendingFlag, withMeasures>(pass);
    } else if (host_ != nullptr) {
      subdivide<HookKind::host, withMeasures>(pass);
    } else if (hook_ != nullptr) {
      subdivide<HookKind::function, withMeasures>(pass);
    } else {
      subdivide<HookKind::none, withMeasures>(pass);
    }
    if (pass == 1) {
      moveCorners<withMeasures>();
    } else {
      displaceNew<withMeasures>(pass);
    }
    std::swap(input_, output_);
    if constexpr (withMeasures) {
      std::swap(inputMeasures_, outputMeasures_);
    }
  }
  return srOk;
}

template <SmoothKernel::HookKind hookKind, bool withMeasures>
void SmoothKernel::subdivide(int pass) {
  const TSmoothVertex* a = input_.data.get();
  TSmoothVertex* b = output_.data.get();
  const SmoothMeasure* az = inputMeasures_.data();
  SmoothMeasure* bz = outputMeasures_.data();
  const std::size_t n = input_.size;
  if (n == 0) {
    output_.size = 0;
    return;
  }
  // Messages are processed once per input vertex. A direct call sits in the
  // copying loop, where the processor overlaps it with the copying. A pending
  // flag is looked at once per block and, only when it is set, once per
  // vertex of the block; a block takes well under a microsecond, which no
  // window can tell apart from a look per vertex.
  const auto processMessages = [&] {
    if constexpr (hookKind == HookKind::host) {
      host_->ProcessMessages();
    } else if constexpr (hookKind == HookKind::function) {
      hook_(context_);
    }
  };
  const double insertedKind = pass == 1 ? vkFixed : vkNew;
  processMessages();
  b[0] = TSmoothVertex{a[0].X, a[0].Y, vkFixed, 0.0, 0.0};
  if constexpr (withMeasures) {
    bz[0] = SmoothMeasure{az[0].Z, az[0].M, 0.0, 0.0};
  }
  std::size_t out = 1;
  constexpr std::size_t block = 256;
  for (std::size_t blockStart = 0; blockStart < n; blockStart += block) {
    const std::size_t blockEnd = n - blockStart > block ? blockStart + block : n;
    if constexpr (hookKind == HookKind::pendingFlag) {
      if (pending_->load(std::memory_order_relaxed)) {
        for (std::size_t i = blockStart; i < blockEnd; ++i) {
          if (pending_->load(std::memory_order_relaxed)) {
            host_->ProcessMessages();
          }
        }
      }
    }
    for (std::size_t k = blockStart == 0 ? 1 : blockStart; k < blockEnd; ++k) {
      processMessages();
      const TSmoothVertex& previous = a[k - 1];
      const TSmoothVertex& current = a[k];
      // The last segment of a run is split only when asked.
      if (k + 1 < n || splitLast_) {
        // On a tie the earlier vertex hands on its displacement.
        const bool currentGives = std::fabs(current.DX) > std::fabs(previous.DX);
        const TSmoothVertex& giver = currentGives ? current : previous;
        if constexpr (withMeasures) {
          const SmoothMeasure& pz = az[k - 1];
          const SmoothMeasure& cz = az[k];
          const SmoothMeasure& gz = currentGives ? cz : pz;
          bz[out] = SmoothMeasure{(pz.Z + cz.Z) / 2, (pz.M + cz.M) / 2, gz.DZ, gz.DM};
        }
        b[out++] = TSmoothVertex{(previous.X + current.X) / 2, (previous.Y + current.Y) / 2,
                                 insertedKind, giver.DX, giver.DY};
      }
      if constexpr (withMeasures) {
        bz[out] = SmoothMeasure{az[k].Z, az[k].M, 0.0, 0.0};
      }
      b[out++] = TSmoothVertex{current.X, current.Y, vkKept, 0.0, 0.0};
    }
  }
  output_.size = out;
}

template <bool withMeasures>
void SmoothKernel::moveCorners() {
  TSmoothVertex* b = output_.data.get();
  SmoothMeasure* bz = outputMeasures_.data();
  const std::size_t m = output_.size;
  // The first and the last vertex never move.
  for (std::size_t k = 1; k + 1 < m; ++k) {
    TSmoothVertex& v = b[k];
    if (v.Kind != vkKept) {
      continue;
    }
    const TSmoothVertex& p = b[k - 1];
    const TSmoothVertex& nx = b[k + 1];
    // The expressions are kept in this exact form and order: near-straight
    // vertices are ill-conditioned, and any rearrangement changes written
    // digits.
    const double anx = nx.X - p.X;
    const double any = nx.Y - p.Y;
    const double bx = v.X - p.X;
    const double by = v.Y - p.Y;
    const double cx = nx.X - v.X;
    const double cy = nx.Y - v.Y;
    const double a = std::sqrt(anx * anx + any * any);
    const double b2 = std::sqrt(bx * bx + by * by);
    const double c = std::sqrt(cx * cx + cy * cy);
    // With b or c zero, a equals the other distance, so the numerator is zero.
    const double cosTheta =
        (b2 == 0.0 || c == 0.0) ? 0.0 : (b2 * b2 + c * c - a * a) / (2 * b2 * c);
    double theta;
    if (cosTheta < -1.0) {
      theta = std::acos(-1.0);
    } else if (cosTheta > 1.0) {
      theta = std::acos(1.0);
    } else {
      theta = std::acos(cosTheta);
    }
    const double w = 1 - (theta / weightDivisor) * (theta / weightDivisor);
    const CornerTarget target = cornerTarget(a, b2, c, preventNeedles_);
    const double tx = target.Along(nx.X, p.X);
    const double ty = target.Along(nx.Y, p.Y);
    v.X = v.X + w * (tx - v.X);
    v.Y = v.Y + w * (ty - v.Y);
    v.DX = tx - v.X;
    v.DY = ty - v.Y;
    if constexpr (withMeasures) {
      // Z and M of the target lie where its X and Y do.
      SmoothMeasure& vz = bz[k];
      const SmoothMeasure& pz = bz[k - 1];
      const SmoothMeasure& nz = bz[k + 1];
      const double tz = target.Along(nz.Z, pz.Z);
      const double tm = target.Along(nz.M, pz.M);
      vz.Z = vz.Z + w * (tz - vz.Z);
      vz.M = vz.M + w * (tm - vz.M);
      vz.DZ = tz - vz.Z;
      vz.DM = tm - vz.M;
    }
  }
}

template <bool withMeasures>
void SmoothKernel::displaceNew(int pass) {
  TSmoothVertex* b = output_.data.get();
  SmoothMeasure* bz = outputMeasures_.data();
  const std::size_t m = output_.size;
  const double s = pass == 2 ? 2.0 : 4.0;
  const double sinAlpha = std::sin(pass == 2 ? pass2Angle : pass3Angle);
  for (std::size_t k = 1; k + 1 < m; ++k) {
    TSmoothVertex& v = b[k];
    if (v.Kind != vkNew) {
      continue;
    }
    // The push comes from the giver's displacement, set where the
    // segments may be far longer: beside a short segment it can carry the
    // new vertex past its neighbours, a fold or a needle. Without the raw
    // kernel it is held to pushLimit of the stretch between the neighbours;
    // evenly spaced vertices never come near that.
    double dx = v.DX;
    double dy = v.DY;
    double scale = 1.0;
    if (preventNeedles_) {
      const double pushX = dx / s - sinAlpha * dx;
      const double pushY = dy / s - sinAlpha * dy;
      const double stretchX = b[k + 1].X - b[k - 1].X;
      const double stretchY = b[k + 1].Y - b[k - 1].Y;
      const double push2 = pushX * pushX + pushY * pushY;
      const double limit2 = pushLimit * pushLimit * (stretchX * stretchX + stretchY * stretchY);
      if (push2 > limit2) {
        scale = std::sqrt(limit2 / push2);
        dx *= scale;
        dy *= scale;
      }
    }
    v.X = v.X + dx / s - sinAlpha * dx;
    v.Y = v.Y + dy / s - sinAlpha * dy;
    if constexpr (withMeasures) {
      SmoothMeasure& vz = bz[k];
      const double dz = scale == 1.0 ? vz.DZ : vz.DZ * scale;
      const double dm = scale == 1.0 ? vz.DM : vz.DM * scale;
      vz.Z = vz.Z + dz / s - sinAlpha * dz;
      vz.M = vz.M + dm / s - sinAlpha * dm;
    }
    v.Kind = vkKept;
  }
}

}  // namespace curvista
