#include "ShapeSmoother.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "CoordinateRoundTrip.h"
#include "Deviation.h"
#include "DeviationBound.h"
#include "GisWKT.h"
#include "MeasureSmoothing.h"
#include "SmoothedText.h"
#include "StoredCoordinate.h"

namespace curvista {

ShapeSmoother::ShapeSmoother(SmoothingKind kind, int degree, ReadBackPath path, bool repairPolygons)
    : kind_(kind), degree_(degree), path_(path), repairPolygons_(repairPolygons) {
  kernel_.PreventNeedles(repairPolygons);
}

ShapeSmoother::ShapeSmoother(SmoothingKind kind, int degree, ReadBackPath path, bool repairPolygons,
                             SmoothingHost& host)
    : kind_(kind), degree_(degree), path_(path), kernel_(host), repairPolygons_(repairPolygons) {
  kernel_.PreventNeedles(repairPolygons);
}

SmoothResult ShapeSmoother::Smooth(const TGIS_Shape& source, std::unique_ptr<TGIS_Shape>& result) {
  SmoothResult status = srOk;
  result.reset();
  lastRepair_ = {};
  hold_ = {};
  bool done = false;
  if (path_ == ReadBackPath::Direct) {
    const DirectResult direct = kind_ == SmoothingKind::Lines ? smoothLineDirect(source, result)
                                                              : smoothPolygonDirect(source, result);
    if (direct == DirectResult::TooManyVertices) return srTooManyVertices;
    done = direct == DirectResult::Done;
  }
  if (!done) status = smoothViaText(source, result);
  if (kind_ == SmoothingKind::Polygons) lastRepair_.RingsDropped = DroppedRingCount(source);
  if (bounded() && status == srOk) {
    lastRepair_.StretchesHeld = hold_.Held;
    lastRepair_.BoundUnmet = hold_.Unmet;
    lastRepair_.Deviation = hold_.Bound;
  }
  // Z and M follow the finished result, whichever way it was made and
  // whatever mended its rings.
  if (status == srOk && carryMeasures_ && result != nullptr &&
      source.Measures() != MeasureKind::None) {
    status = addMeasures(source, *result);
    if (status != srOk) result.reset();
  }
  return status;
}

// Every part of the result comes from one part of the source: a line's
// parts one for one, a polygon's rings from the source's rings of two or
// more points, in order.
SmoothResult ShapeSmoother::addMeasures(const TGIS_Shape& source, TGIS_Shape& result) {
  shapeMeasures_.clear();
  const bool rings = kind_ == SmoothingKind::Polygons;
  int32_t from = 0;
  for (int32_t part = 0; part < result.GetNumParts(); ++part, ++from) {
    if (rings) from = NextSmoothedRing(source, from);
    resultPoints_.clear();
    for (int32_t i = 0; i < result.GetPartSize(part); ++i)
      resultPoints_.push_back(result.GetPoint(part, i));
    partPoints_.clear();
    partMeasures_.clear();
    if (from < source.GetNumParts()) {
      for (int32_t i = 0; i < source.GetPartSize(from); ++i) {
        partPoints_.push_back(source.GetPoint(from, i));
        partMeasures_.push_back(source.GetMeasure(from, i));
      }
    }
    // A mended line part may come from fewer passes.
    const int degree = !rings && lastRepair_.LinesRepaired > 0
                           ? lineRepair_.PartDegrees()[static_cast<std::size_t>(part)]
                           : degree_;
    if (SmoothPartMeasures(kernel_, partPoints_, partMeasures_, rings, degree, resultPoints_,
                           resultMeasures_) != srOk)
      return srTooManyVertices;
    shapeMeasures_.insert(shapeMeasures_.end(), resultMeasures_.begin(), resultMeasures_.end());
  }
  result.SetMeasures(source.Measures(), shapeMeasures_, source.HasM());
  return srOk;
}

bool ShapeSmoother::addReadBackPart(std::span<const TSmoothVertex> run) {
  if (!RoundTripRun(run, readBack_)) return false;
  builder_.AddPart(readBack_);
  return true;
}

// The line text's work without the text: the parts are filled, smoothed and
// checked exactly as BuildLineText does it. Anything the text would spell
// unusually (an empty run, a coordinate outside the fixed notation) is left
// to the text.
ShapeSmoother::DirectResult ShapeSmoother::smoothLineDirect(const TGIS_Shape& source,
                                                            std::unique_ptr<TGIS_Shape>& result) {
  const int32_t parts = source.GetNumParts();
  if (parts <= 0) return DirectResult::Done;  // no text, nothing to add
  builder_.Start(ShapeType::Arc);
  for (int32_t part = 0; part < parts; ++part) {
    if (SmoothLinePart(kernel_, source, part, degree_) != srOk) {
      return DirectResult::TooManyVertices;
    }
    if (kernel_.Run().empty() || !addReadBackPart(kernel_.Run())) return DirectResult::NeedsText;
  }
  if (bounded()) holdBuiltParts(source);
  if (repairPolygons_ && repairBuiltLines(source) && bounded()) checkRepairedBound(source);
  result = builder_.Build();
  return DirectResult::Done;
}

// The polygon text's work without the text, as BuildPolygonText does it:
// every ring of two or more vertices with its context entries, trimmed.
ShapeSmoother::DirectResult ShapeSmoother::smoothPolygonDirect(
    const TGIS_Shape& source, std::unique_ptr<TGIS_Shape>& result) {
  builder_.Start(ShapeType::Polygon);
  const int32_t parts = source.GetNumParts();
  for (int32_t part = 0; part < parts; ++part) {
    if (!IsSmoothedRing(source, part)) continue;
    std::span<const TSmoothVertex> written;
    if (SmoothRing(kernel_, source, part, degree_, written) != srOk) {
      return DirectResult::TooManyVertices;
    }
    if (!addReadBackPart(written)) return DirectResult::NeedsText;
  }
  // "POLYGON(()": whatever the reader makes of it.
  if (builder_.PartCount() == 0) return DirectResult::NeedsText;
  // Here the polygon's smoothed rings are complete, in the coordinates the
  // output will hold, closed and with the ring rules applied: builder_.Part
  // gives each one. Whatever mends the rings of a polygon (after smoothing,
  // before the shape exists) belongs at this point, on the worker's thread.
  if (bounded()) holdBuiltParts(source);
  if (repairPolygons_ && repairBuiltRings(source) && bounded()) checkRepairedBound(source);
  result = builder_.Build();
  return DirectResult::Done;
}

// The sequential procedures' way of old: the text, read back into a shape.
SmoothResult ShapeSmoother::smoothViaText(const TGIS_Shape& source,
                                          std::unique_ptr<TGIS_Shape>& result) {
  result.reset();
  const bool lines = kind_ == SmoothingKind::Lines;
  if (lines) {
    if (BuildLineText(kernel_, source, degree_, text_) != srOk) return srTooManyVertices;
    if (!text_.empty()) result = CreateShapeFromWKT(text_);
  } else {
    if (BuildPolygonText(kernel_, source, degree_, text_) != srOk) return srTooManyVertices;
    result = CreateShapeFromWKT(text_);
  }
  // The parts or rings as the text gave them back, held and mended as the
  // direct path holds and mends them; an unchanged shape stays the text's
  // own.
  if ((repairPolygons_ || bounded()) && result != nullptr && result->GetNumParts() > 0) {
    builder_.Start(lines ? ShapeType::Arc : ShapeType::Polygon);
    for (int32_t part = 0; part < result->GetNumParts(); ++part) {
      textRing_.clear();
      for (int32_t i = 0; i < result->GetPartSize(part); ++i) {
        textRing_.push_back(result->GetPoint(part, i));
      }
      if (lines || !textRing_.empty()) builder_.AddPart(textRing_);
    }
    const bool held = bounded() && holdBuiltParts(source);
    const bool mended =
        repairPolygons_ &&
        (lines ? repairBuiltLines(source) : builder_.PartCount() > 0 && repairBuiltRings(source));
    if (mended && bounded()) checkRepairedBound(source);
    if (held || mended) result = builder_.Build();
  }
  return srOk;
}

bool ShapeSmoother::repairBuiltRings(const TGIS_Shape& source) {
  ringViews_.clear();
  for (std::size_t part = 0; part < builder_.PartCount(); ++part) {
    ringViews_.push_back(builder_.Part(part));
  }
  lastRepair_ = repair_.Repair(source, ringViews_, repairedRings_);
  if (lastRepair_.RingsRepaired == 0) return false;
  if (bounded()) markMendedParts();
  builder_.Start(ShapeType::Polygon);
  for (const std::vector<GeoPoint>& ring : repairedRings_) builder_.AddPart(ring);
  return true;
}

bool ShapeSmoother::smoothPartAgain(const TGIS_Shape& source, std::size_t part, int degree,
                                    std::vector<GeoPoint>& out) {
  std::span<const TSmoothVertex> run;
  if (kind_ == SmoothingKind::Polygons) {
    if (SmoothRing(kernel_, source, static_cast<int32_t>(part), degree, run) != srOk) return false;
  } else {
    if (SmoothLinePart(kernel_, source, static_cast<int32_t>(part), degree) != srOk) return false;
    run = kernel_.Run();
  }
  // The fast read-back where it applies; the same values as StoredPoint.
  if (RoundTripRun(run, out)) return true;
  out.clear();
  for (const TSmoothVertex& v : run) out.push_back(StoredPoint({v.X, v.Y}));
  return true;
}

void ShapeSmoother::readSmoothedSourceParts(const TGIS_Shape& source) {
  const bool rings = kind_ == SmoothingKind::Polygons;
  const int32_t parts = std::max(source.GetNumParts(), 0);
  sourceParts_.resize(static_cast<std::size_t>(parts));
  sourceViews_.clear();
  for (int32_t part = 0; part < parts; ++part) {
    // A polygon's result has a ring for each ring the smoothing keeps.
    if (rings && !IsSmoothedRing(source, part)) continue;
    std::vector<GeoPoint>& points = sourceParts_[static_cast<std::size_t>(part)];
    points.clear();
    // The size once: asked per point, it cost more than the points.
    const int32_t size = source.GetPartSize(part);
    for (int32_t i = 0; i < size; ++i) points.push_back(source.GetPoint(part, i));
    sourceViews_.push_back(points);
  }
}

bool ShapeSmoother::holdBuiltParts(const TGIS_Shape& source) {
  const bool rings = kind_ == SmoothingKind::Polygons;
  readSmoothedSourceParts(source);
  const std::size_t parts = std::min(builder_.PartCount(), sourceViews_.size());
  heldParts_.resize(builder_.PartCount());
  heldFlags_.assign(builder_.PartCount(), 0);
  partBounds_.assign(builder_.PartCount(), 0.0);
  mendedParts_.clear();
  bool any = false;
  int32_t from = 0;
  for (std::size_t part = 0; part < parts; ++part, ++from) {
    if (rings) from = NextSmoothedRing(source, from);
    const PartHold hold = HoldPart(
        sourceViews_[part], rings ? PartKind::Ring : PartKind::Line, degree_, bound_,
        builder_.Part(part),
        [this, &source, from](int passes, std::vector<GeoPoint>& out) {
          return smoothPartAgain(source, static_cast<std::size_t>(from), passes, out);
        },
        kernel_, heldParts_[part]);
    partBounds_[part] = hold.Bound;
    hold_.Held += hold.Held;
    hold_.Unmet = hold_.Unmet || hold.Unmet;
    hold_.Bound = std::max(hold_.Bound, hold.Bound);
    if (hold.Held > 0) {
      heldFlags_[part] = 1;
      any = true;
    }
  }
  if (!any) return false;
  for (std::size_t part = 0; part < builder_.PartCount(); ++part) {
    if (heldFlags_[part] != 0) continue;
    const std::span<const GeoPoint> kept = builder_.Part(part);
    heldParts_[part].assign(kept.begin(), kept.end());
  }
  builder_.Start(rings ? ShapeType::Polygon : ShapeType::Arc);
  for (const std::vector<GeoPoint>& part : heldParts_) builder_.AddPart(part);
  return true;
}

// Which of the builder's parts the repair (its result in repairedRings_)
// changed; all of them when it changed their number.
void ShapeSmoother::markMendedParts() {
  const std::size_t parts = builder_.PartCount();
  mendedParts_.assign(parts, 1);
  if (repairedRings_.size() != parts || partBounds_.size() != parts) return;
  for (std::size_t part = 0; part < parts; ++part) {
    const std::span<const GeoPoint> before = builder_.Part(part);
    const std::vector<GeoPoint>& after = repairedRings_[part];
    mendedParts_[part] =
        std::equal(before.begin(), before.end(), after.begin(), after.end()) ? 0 : 1;
  }
}

void ShapeSmoother::checkRepairedBound(const TGIS_Shape& source) {
  const bool rings = kind_ == SmoothingKind::Polygons;
  readSmoothedSourceParts(source);
  double largest = 0.0;
  for (const std::span<const GeoPoint> part : sourceViews_)
    for (const GeoPoint& p : part) largest = std::max({largest, std::fabs(p.X), std::fabs(p.Y)});
  const double limit = bound_ + RoundingAllowance(largest);
  const auto measure = [this, limit] {
    ringViews_.clear();
    for (std::size_t part = 0; part < builder_.PartCount(); ++part)
      ringViews_.push_back(builder_.Part(part));
    return PartsDeviationBound(sourceViews_, ringViews_, limit);
  };
  // Parts the mending left as they were keep their stretches' proof; a
  // mended one is measured whole against its input, and a shape whose
  // parts the mending merged or split all together.
  if (mendedParts_.size() == sourceViews_.size() && mendedParts_.size() == builder_.PartCount()) {
    hold_.Bound = 0.0;
    for (std::size_t part = 0; part < mendedParts_.size(); ++part) {
      if (mendedParts_[part] == 0) {
        hold_.Bound = std::max(hold_.Bound, partBounds_[part]);
        continue;
      }
      const std::span<const GeoPoint> in[] = {sourceViews_[part]};
      const std::span<const GeoPoint> out[] = {builder_.Part(part)};
      hold_.Bound = std::max(hold_.Bound, PartsDeviationBound(in, out, limit));
    }
  } else {
    hold_.Bound = measure();
  }
  if (hold_.Bound <= limit) return;
  // The mending moved the shape further than the bound: every stretch of
  // the parts it changed held to the input, and mended again where the
  // input itself needs it.
  // Where the mending kept the parts apart, only those it changed.
  const bool byPart =
      mendedParts_.size() == sourceViews_.size() && mendedParts_.size() == builder_.PartCount();
  heldParts_.resize(sourceViews_.size());
  for (std::size_t part = 0; part < sourceViews_.size(); ++part) {
    if (byPart && mendedParts_[part] == 0) {
      const std::span<const GeoPoint> kept = builder_.Part(part);
      heldParts_[part].assign(kept.begin(), kept.end());
      continue;
    }
    const PartKind kind = rings ? PartKind::Ring : PartKind::Line;
    InputStretches(sourceViews_[part], kind, degree_, heldParts_[part]);
    hold_.Held += static_cast<int>(StretchCount(sourceViews_[part].size(), kind));
  }
  builder_.Start(rings ? ShapeType::Polygon : ShapeType::Arc);
  for (const std::vector<GeoPoint>& part : heldParts_) builder_.AddPart(part);
  lastRepair_.LinesRepaired = 0;
  if (rings) {
    repairBuiltRings(source);
  } else {
    repairBuiltLines(source);
  }
  readSmoothedSourceParts(source);
  hold_.Bound = measure();
  hold_.Unmet = !(hold_.Bound <= limit);
}

bool ShapeSmoother::repairBuiltLines(const TGIS_Shape& source) {
  ringViews_.clear();
  for (std::size_t part = 0; part < builder_.PartCount(); ++part) {
    ringViews_.push_back(builder_.Part(part));
  }
  // Nearly every line: nothing meets, and nothing more is done.
  if (!lineRepair_.AnyContact(ringViews_)) return false;
  readSmoothedSourceParts(source);
  const std::size_t mended = lineRepair_.Repair(
      sourceViews_, ringViews_, degree_,
      [this, &source](std::size_t part, int degree, std::vector<GeoPoint>& out) {
        return smoothPartAgain(source, part, degree, out);
      },
      repairedRings_);
  if (mended == 0) return false;
  lastRepair_.LinesRepaired = static_cast<int>(mended);
  if (bounded()) markMendedParts();
  builder_.Start(ShapeType::Arc);
  for (const std::vector<GeoPoint>& part : repairedRings_) builder_.AddPart(part);
  return true;
}

}  // namespace curvista
