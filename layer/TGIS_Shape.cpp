/*
 * Keeps one shape's geometry as raw record blocks (header, points and a tail for measures) and
 * reads counts, part starts and coordinates straight out of those bytes. The blocks are either
 * borrowed from a storage's buffer or held in the shape's own vectors, and header_, points_ and
 * tail_ point at whichever is in use. Every change to the points has to go through private blocks
 * first, which beginChange arranges while also dropping the measures and raising the modified
 * flags. The lock level decides whether the bounding box is updated with each point or once in
 * Unlock. Field values come from the shape's own list first and from the layer's stored record
 * second, with the layer's field list supplying the index.
 */
#include "TGIS_Shape.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "EGIS_Exception.h"
#include "GisByteOrder.h"
#include "GisFieldValue.h"
#include "GisShapeMeasures.h"
#include "GisWKT.h"
#include "TGIS_LayerVector.h"

namespace curvista {

namespace {

// The content layout, by name.
using namespace shaperules;

// The blocks may sit at any address inside a storage's buffer, so every
// value goes through memcpy in file byte order (little-endian).
int32_t readI32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  // The byte swap is compiled in only on big-endian machines; elsewhere the copied bytes are
  // already in order.
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return static_cast<int32_t>(v);
}

void writeI32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

double readF64(const uint8_t* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return std::bit_cast<double>(v);
}

void writeF64(uint8_t* p, double value) {
  uint64_t v = std::bit_cast<uint64_t>(value);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// Types for which the header carries a table of part starts. For the others partStart gives 0, so
// the same position arithmetic serves every type.
bool hasPartTable(ShapeType t) {
  return t == ShapeType::Arc || t == ShapeType::Polygon;
}

// Arc and Polygon share one layout; Point and MultiPoint have their own.
int layoutFamily(ShapeType t) {
  switch (t) {
    case ShapeType::Point:
      return 1;
    case ShapeType::MultiPoint:
      return 2;
    case ShapeType::Arc:
    case ShapeType::Polygon:
      return 3;
    case ShapeType::Unknown:
      break;
  }
  // Unknown gets 0, the value initialise asserts against when it is given a raw buffer.
  return 0;
}

// Only a to z are changed, whatever the locale, which is enough for comparing with the GIS_ names
// below.
std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Grows a block geometrically: fixed steps would copy the whole run again
// every few vertices once a part holds millions of them.
void growBlock(std::vector<uint8_t>& block, size_t neededBytes, size_t minimumBytes) {
  if (block.size() >= neededBytes) return;
  // A 256-byte block asked for 272 bytes becomes 512; an empty one starts at minimumBytes. The
  // resize may move the bytes, so callers must reload their pointers afterwards, as ensureHeader
  // and ensurePoints do.
  size_t target = std::max(minimumBytes, block.size() * 2);
  if (target < neededBytes) target = neededBytes;
  block.resize(target);
}

}  // namespace

TGIS_Shape::TGIS_Shape(ShapeType type, const TGIS_Shape* source, std::span<const uint8_t> buffer,
                       bool borrowed, int32_t uid, TGIS_LayerVector* layer)
    : type_(type) {
  initialise(source, buffer, borrowed, uid, layer);
}

TGIS_Shape::~TGIS_Shape() = default;

// Size of the header block in front of the points. A point has none, and a negative part count is
// treated as zero so that the unsigned product cannot wrap.
size_t TGIS_Shape::HeaderBytesFor(ShapeType type, int32_t numParts) {
  switch (type) {
    case ShapeType::Point:
      return 0;
    case ShapeType::MultiPoint:
      return multiPointHeaderBytes;
    case ShapeType::Arc:
    case ShapeType::Polygon:
      return partStartsOffset + partStartBytes * static_cast<size_t>(std::max(numParts, 0));
    case ShapeType::Unknown:
      break;
  }
  return 0;
}

bool TGIS_Shape::IsValidRecordLayout(ShapeType type, std::span<const uint8_t> record,
                                     std::string* why) {
  // An empty reason means the record is valid. Unknown is turned down here, before the layout
  // check, and *why is written only on failure.
  std::string reason = type == ShapeType::Unknown ? "shape type without geometry"
                                                  : shaperules::CheckRecordLayout(type, record);
  if (reason.empty()) return true;
  if (why) *why = std::move(reason);
  return false;
}

void TGIS_Shape::Recreate(const TGIS_Shape* source, std::span<const uint8_t> buffer, bool borrowed,
                          int32_t uid, TGIS_LayerVector* layer) {
  initialise(source, buffer, borrowed, uid, layer);
}

void TGIS_Shape::releaseGeometry() {
  header_ = nullptr;
  points_ = nullptr;
  tail_ = nullptr;
  tailBytes_ = 0;
  ownTail_.clear();
  measureKind_ = MeasureKind::None;
  // clear() keeps the capacity: reading shapes are rebound for every record.
  ownHeader_.clear();
  ownPoints_.clear();
}

void TGIS_Shape::initialise(const TGIS_Shape* source, std::span<const uint8_t> buffer,
                            bool borrowed, int32_t uid, TGIS_LayerVector* layer) {
  // releaseGeometry clears this shape's pointers and blocks first, so a shape used as its own
  // source would have lost its geometry before it could be copied.
  assert(source != this && "a shape cannot be rebuilt from itself");
  releaseGeometry();
  params_.reset();
  values_.reset();
  lockLevel_ = 0;
  dirty_ = false;
  indexed_ = false;
  stale_ = false;
  editable_ = false;
  new_ = false;
  modified_ = false;
  cachedExtent_ = GisNoWorld();

  if (source != nullptr) {
    // Within one layout family the source's pointers are taken over and nothing is copied yet. The
    // source's borrowed_ replaces the `borrowed` argument: a borrowed source gives a borrowed
    // result, and an owning one leads to makePrivate further down. With different families only
    // the state flags, uid and layer carry over, and the geometry stays empty.
    if (layoutFamily(source->type_) == layoutFamily(type_)) {
      header_ = source->header_;
      points_ = source->points_;
      tail_ = source->tail_;
      tailBytes_ = source->tailBytes_;
      measureKind_ = source->measureKind_;
      borrowed_ = source->borrowed_;
    } else {
      borrowed_ = false;
    }
    deleted_ = source->deleted_;
    hidden_ = source->hidden_;
    selected_ = source->selected_;
    // Zero means "take the source's uid", just as a null layer means the source's layer.
    uid_ = uid != 0 ? uid : source->uid_;
    layer_ = layer != nullptr ? layer : source->layer_;
  } else {
    deleted_ = false;
    hidden_ = false;
    selected_ = false;
    uid_ = uid;
    layer_ = layer;
    borrowed_ = borrowed;
  }

  if (!buffer.empty()) {
    assert(layoutFamily(type_) != 0 && "raw buffer for a shape type without geometry");
    std::string why;
    // The check runs before any count in the buffer is used, because the part count decides where
    // the points begin. On failure header_ and points_ are cleared before the throw, so a shape
    // being recreated reads as empty.
    if (!IsValidRecordLayout(type_, buffer, &why)) {
      header_ = nullptr;
      points_ = nullptr;
      empty_ = true;
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, "", 0, why);
    }
    if (type_ == ShapeType::Point) {
      header_ = nullptr;
      points_ = buffer.data();
    } else if (type_ == ShapeType::MultiPoint) {
      header_ = buffer.data();
      points_ = buffer.data() + multiPointHeaderBytes;
    } else {
      header_ = buffer.data();
      points_ = buffer.data() + partStartsOffset +
                partStartBytes * static_cast<size_t>(readI32(buffer.data() + partsOffset));
    }
    // What follows the points (a Z or M record's measures) is kept as it
    // is; BindMeasures tells what it is.
    const size_t used = static_cast<size_t>(points_ - buffer.data()) + PointsBytes();
    // PointsBytes reads the count through header_, so both pointers had to be set before the used
    // length could be worked out.
    if (used < buffer.size()) {
      tail_ = points_ + PointsBytes();
      tailBytes_ = buffer.size() - used;
    }
  }

  // empty_ sums up every way of having no geometry: no points block, no parts or no points. The
  // reading methods test it before they touch the bytes.
  empty_ = points_ == nullptr || GetNumParts() == 0 || GetNumPoints() == 0;
  if (!borrowed_) {
    if (empty_) {
      // Nothing worth copying; never keep pointers into memory we do not own.
      header_ = nullptr;
      points_ = nullptr;
    } else {
      makePrivate();
    }
  }

  // Parameters and field values are copied deeply even when the geometry is only borrowed, so
  // changing them here does not reach the source.
  if (source != nullptr) {
    if (source->params_) params_ = std::make_unique<TGIS_Params>(*source->params_);
    if (source->values_) values_ = std::make_unique<TGIS_VariantList>(*source->values_);
  }
}

// Copies each block that is not yet the shape's own and repoints to the copy. Blocks already owned
// are skipped, so a repeated call costs little. Both sizes are taken first because they are read
// through the pointers that are about to change.
void TGIS_Shape::makePrivate() {
  const size_t headerBytes = HeaderBytes();
  const size_t pointsBytes = PointsBytes();
  if (header_ != nullptr && header_ != ownHeader_.data()) {
    // Rounds up to the next multiple of 64, always leaving spare room: 48 bytes give a block of
    // 64, and 64 bytes give 128. The points below do the same in steps of 256.
    std::vector<uint8_t> copy(std::max<size_t>(64, (headerBytes / 64 + 1) * 64));
    std::memcpy(copy.data(), header_, headerBytes);
    ownHeader_.swap(copy);
    header_ = ownHeader_.data();
  }
  if (points_ != nullptr && points_ != ownPoints_.data()) {
    std::vector<uint8_t> copy(std::max<size_t>(256, (pointsBytes / 256 + 1) * 256));
    std::memcpy(copy.data(), points_, pointsBytes);
    ownPoints_.swap(copy);
    points_ = ownPoints_.data();
  }
  if (tail_ != nullptr && tail_ != ownTail_.data()) {
    std::vector<uint8_t> copy(tail_, tail_ + tailBytes_);
    ownTail_.swap(copy);
    tail_ = ownTail_.data();
  }
  borrowed_ = false;
}

bool TGIS_Shape::HasM() const {
  const size_t n = static_cast<size_t>(GetNumPoints());
  if (measureKind_ == MeasureKind::M) return true;
  // A Z block and an M block take 16 + 8n bytes each, together 16 * (2 + n). With 3 points that is
  // 80 bytes, and 80 / 16 = 5 = 2 + 3, so M is present; a tail of 40 bytes holds Z alone.
  return measureKind_ == MeasureKind::Z && tailBytes_ / 16 >= 2 + n;
}

void TGIS_Shape::BindMeasures(MeasureKind kind) {
  measureKind_ = MeasureKind::None;
  if (kind == MeasureKind::None || !hasPartTable(type_) || empty_ || tail_ == nullptr) return;
  // A range and one value per point, counted so that the check cannot
  // overflow: the tail holds at most what the record's length allowed.
  const size_t n = static_cast<size_t>(GetNumPoints());
  // One block needs 8 * (2 + n) bytes, so 3 points need at least 40. A shorter tail leaves the
  // shape without measures instead of letting GetMeasure read past its end.
  if (tailBytes_ / 8 < 2 + n) return;
  measureKind_ = kind;
}

// Replaces the tail with freshly built blocks. The points must already be in place, since one
// value per point is demanded and any later beginChange drops the measures again. Old measures are
// cleared before the checks, so a refused call leaves none.
void TGIS_Shape::SetMeasures(MeasureKind kind, std::span<const GeoMeasure> values, bool hasM) {
  measureKind_ = MeasureKind::None;
  tail_ = nullptr;
  tailBytes_ = 0;
  const size_t n = static_cast<size_t>(GetNumPoints());
  if (kind == MeasureKind::None || values.size() != n || n == 0 || !hasPartTable(type_)) return;
  std::vector<uint8_t> bytes;
  // Writes one block: lowest value, highest value, then the n values in point order. This is the
  // arrangement GetMeasure and HasM count on.
  auto putBlock = [&](double GeoMeasure::*member) {
    double low = values[0].*member;
    double high = low;
    for (const GeoMeasure& v : values) {
      low = std::min(low, v.*member);
      high = std::max(high, v.*member);
    }
    const size_t at = bytes.size();
    bytes.resize(at + 16 + 8 * n);
    const std::span<uint8_t> out(bytes);
    WriteF64LE(out, at, low);
    WriteF64LE(out, at + 8, high);
    for (size_t i = 0; i < n; ++i) WriteF64LE(out, at + 16 + 8 * i, values[i].*member);
  };
  if (kind == MeasureKind::Z) putBlock(&GeoMeasure::Z);
  // Z goes first and M second. With kind Z and no M only one block is written, and HasM then finds
  // the tail too short for a second.
  if (kind == MeasureKind::M || hasM) putBlock(&GeoMeasure::M);
  ownTail_.swap(bytes);
  tail_ = ownTail_.data();
  tailBytes_ = ownTail_.size();
  measureKind_ = kind;
}

GeoMeasure TGIS_Shape::GetMeasure(int32_t part, int32_t index) const {
  GeoMeasure m;
  if (measureKind_ == MeasureKind::None) return m;
  const size_t n = static_cast<size_t>(GetNumPoints());
  // Measures are numbered across the whole shape, like the points, so the part's start is added to
  // the index.
  const size_t position = static_cast<size_t>(partStart(part) + index);
  if (measureKind_ == MeasureKind::Z) {
    m.Z = readF64(tail_ + 16 + 8 * position);
    // Skips the whole Z block and then the M range. With 3 points, the M of position 1 lies at 16
    // + 24 + 16 + 8 = byte 64.
    if (HasM()) m.M = readF64(tail_ + 16 + 8 * n + 16 + 8 * position);
  } else {
    m.M = readF64(tail_ + 16 + 8 * position);
  }
  return m;
}

// A view into the tail, cut to the blocks that are really measures, so surplus bytes at the end of
// a record are left out. It must not be used after the geometry changes or the shape is rebound.
std::span<const uint8_t> TGIS_Shape::MeasuresData() const {
  if (measureKind_ == MeasureKind::None) return {};
  const size_t n = static_cast<size_t>(GetNumPoints());
  const size_t blocks = measureKind_ == MeasureKind::Z && HasM() ? 2 : 1;
  return {tail_, blocks * (16 + 8 * n)};
}

size_t TGIS_Shape::HeaderBytes() const {
  if (header_ == nullptr) return 0;
  return HeaderBytesFor(type_, hasPartTable(type_) ? readI32(header_ + partsOffset) : 0);
}

size_t TGIS_Shape::PointsBytes() const {
  if (points_ == nullptr) return 0;
  return pointBytes * static_cast<size_t>(GetNumPoints());
}

// Parts as the header counts them. A multipoint is one part, and a header without points can still
// report a part, which is the state AddPart leaves.
int32_t TGIS_Shape::GetNumParts() const {
  switch (type_) {
    case ShapeType::Point:
      return points_ != nullptr ? 1 : 0;
    case ShapeType::MultiPoint:
      return header_ != nullptr ? 1 : 0;
    case ShapeType::Arc:
    case ShapeType::Polygon:
      return header_ != nullptr ? readI32(header_ + partsOffset) : 0;
    case ShapeType::Unknown:
      break;
  }
  return 0;
}

// The count is reported only when the points block exists too, so code that loops up to it never
// follows a null points_.
int32_t TGIS_Shape::GetNumPoints() const {
  switch (type_) {
    case ShapeType::Point:
      return points_ != nullptr ? 1 : 0;
    case ShapeType::MultiPoint:
      return header_ != nullptr && points_ != nullptr ? readI32(header_ + multiPointCountOffset)
                                                      : 0;
    case ShapeType::Arc:
    case ShapeType::Polygon:
      return header_ != nullptr && points_ != nullptr ? readI32(header_ + partPointsCountOffset)
                                                      : 0;
    case ShapeType::Unknown:
      break;
  }
  return 0;
}

// An index into the points of the whole shape, not a byte offset.
int32_t TGIS_Shape::partStart(int32_t part) const {
  if (!hasPartTable(type_) || header_ == nullptr) return 0;
  return readI32(header_ + partStartsOffset + partStartBytes * static_cast<size_t>(part));
}

int32_t TGIS_Shape::GetPartSize(int32_t part) const {
  if (empty_) return 0;
  const int32_t parts = GetNumParts();
  if (parts == 1) {
    assert(part == 0 && "part index other than 0 of a one-part shape");
    return GetNumPoints();
  }
  // A part ends where the next begins, and the last one ends at the point count. Starts 0, 4, 9
  // with 12 points give sizes 4, 5 and 3.
  if (part < parts - 1) return partStart(part + 1) - partStart(part);
  return GetNumPoints() - partStart(part);
}

// Separates "no part at all" (-1) from "a part still without points" (0). AddPart and addPartPoint
// use the 0 to fill the waiting part before another is opened.
int32_t TGIS_Shape::lastPartSize() const {
  const int32_t parts = GetNumParts();
  if (parts == 0) return -1;
  if (empty_) return 0;
  return GetPartSize(parts - 1);
}

GeoPoint TGIS_Shape::GetPoint(int32_t part, int32_t index) const {
  // The view's coordinate conversion is the identity here (no coordinate
  // system, units or rotation are ever configured), so points go out raw.
  const size_t position = static_cast<size_t>(partStart(part) + index);
  const uint8_t* p = points_ + pointBytes * position;
  return GeoPoint{readF64(p), readF64(p + 8)};
}

// Returns the box stored in the header without visiting the points, so while the shape is locked
// it does not yet cover points added since. A NaN in the first coordinate is reported as no
// extent.
GeoExtent TGIS_Shape::GetExtent() const {
  if (empty_) return GisNoWorld();
  if (type_ == ShapeType::Point) {
    const GeoPoint p = GetPoint(0, 0);
    if (std::isnan(p.X)) return GisNoWorld();
    return GeoExtent{p.X, p.Y, p.X, p.Y};
  }
  const GeoExtent e{readF64(header_), readF64(header_ + 8), readF64(header_ + 16),
                    readF64(header_ + 24)};
  if (std::isnan(e.XMin)) return GisNoWorld();
  return e;
}

void TGIS_Shape::ensureHeader(size_t neededBytes) {
  growBlock(ownHeader_, neededBytes, 64);
  // Reloaded on every call, since growing the vector may have moved it.
  header_ = ownHeader_.data();
}

void TGIS_Shape::ensurePoints(size_t neededBytes) {
  growBlock(ownPoints_, neededBytes, 256);
  points_ = ownPoints_.data();
}

// Does nothing for a point, which has no header and takes its extent from its coordinates.
void TGIS_Shape::setBox(const GeoExtent& box) {
  if (header_ == nullptr) return;
  assert(header_ == ownHeader_.data() && "writing into a borrowed header");
  uint8_t* h = ownHeader_.data();
  writeF64(h, box.XMin);
  writeF64(h + 8, box.YMin);
  writeF64(h + 16, box.XMax);
  writeF64(h + 24, box.YMax);
}

void TGIS_Shape::setNumParts(int32_t n) {
  writeI32(ownHeader_.data() + partsOffset, n);
}

void TGIS_Shape::setNumPoints(int32_t n) {
  // A point has no count to store; GetNumPoints derives it from points_ alone.
  if (type_ == ShapeType::Point) return;
  writeI32(ownHeader_.data() +
               (type_ == ShapeType::MultiPoint ? multiPointCountOffset : partPointsCountOffset),
           n);
}

void TGIS_Shape::setPartStart(int32_t part, int32_t start) {
  writeI32(ownHeader_.data() + partStartsOffset + partStartBytes * static_cast<size_t>(part),
           start);
}

// `position` counts across all parts, and the block must already be large enough: ensurePoints
// comes first.
void TGIS_Shape::writePoint(int32_t position, const GeoPoint& p) {
  assert(points_ == ownPoints_.data() && "writing into borrowed points");
  uint8_t* dst = ownPoints_.data() + pointBytes * static_cast<size_t>(position);
  writeF64(dst, p.X);
  writeF64(dst + 8, p.Y);
}

void TGIS_Shape::markModified() {
  modified_ = true;
  dirty_ = true;
  // From lock level 3 up the change stays with the shape and the layer's modified flag is left
  // alone. dirty_ is set in any case, so that Unlock knows the box has to be rebuilt.
  if (layer_ != nullptr && lockLevel_ < 3) layer_->SetModified(true);
}

void TGIS_Shape::beginChange() {
  // Must come before any write, because the writing helpers work on the own blocks only.
  if (borrowed_) makePrivate();
  // Measures are per point: once the points change they no longer fit.
  measureKind_ = MeasureKind::None;
  tail_ = nullptr;
  tailBytes_ = 0;
  markModified();
}

void TGIS_Shape::AddPart() {
  beginChange();
  if (type_ == ShapeType::Point) return;
  // The first part is set up with a point count of 0 and a zero box as a placeholder. empty_ stays
  // true until AppendPoint stores a point, and that point then replaces the box.
  if (empty_) {
    ensureHeader(HeaderBytesFor(type_, 1));
    ensurePoints(pointBytes);
    setBox(GeoExtent{0.0, 0.0, 0.0, 0.0});
    if (hasPartTable(type_)) {
      setNumParts(1);
      setPartStart(0, 0);
    }
    setNumPoints(0);
    return;
  }
  // A multipoint cannot have further parts, and a last part that is still empty is used again, so
  // two calls in a row do not leave an empty part behind.
  if (!hasPartTable(type_) || lastPartSize() == 0) return;
  const int32_t parts = GetNumParts();
  ensureHeader(HeaderBytesFor(type_, parts + 1));
  // The new part starts at the current point count and so has size 0. After one part of 5 points,
  // part 1 starts at 5.
  setPartStart(parts, GetNumPoints());
  setNumParts(parts + 1);
}

// Adds a point at the end of the given part without touching the modified flags or measures;
// AddPoint and addPartPoint call beginChange before it.
void TGIS_Shape::AppendPoint(int32_t part, const GeoPoint& point) {
  if (borrowed_) makePrivate();
  if (type_ == ShapeType::Point) {
    ensurePoints(pointBytes);
    writePoint(0, point);
    empty_ = false;
    // Under a lock the layer's extent is not updated here.
    if (lockLevel_ == 0 && layer_ != nullptr) {
      layer_->SetExtent(GisMaxExtent(layer_->Extent(), GetExtent()));
    }
    return;
  }
  if (header_ == nullptr) AddPart();
  const int32_t numPoints = empty_ ? 0 : GetNumPoints();
  ensurePoints(pointBytes * (static_cast<size_t>(numPoints) + 1));

  // Unlocked, the box and the layer's extent follow each point. Under a lock this is skipped, and
  // Unlock rebuilds the box in one pass.
  if (lockLevel_ == 0) {
    GeoExtent box = GetExtent();
    if (numPoints == 0) {
      box = GeoExtent{point.X, point.Y, point.X, point.Y};
    } else {
      if (point.X < box.XMin) {
        box.XMin = point.X;
      } else if (point.X > box.XMax) {
        box.XMax = point.X;
      }
      if (point.Y < box.YMin) {
        box.YMin = point.Y;
      } else if (point.Y > box.YMax) {
        box.YMax = point.Y;
      }
    }
    setBox(box);
    if (layer_ != nullptr) layer_->SetExtent(GisMaxExtent(layer_->Extent(), box));
  }

  const int32_t parts = GetNumParts();
  const int32_t position = partStart(part) + (empty_ ? 0 : GetPartSize(part));
  if (position < numPoints) {
    // Appending to an inner part: make room and move the later parts on, so
    // their points are not overwritten.
    uint8_t* base = ownPoints_.data() + pointBytes * static_cast<size_t>(position);
    // The ranges overlap, hence memmove. With starts 0 and 4 and 9 points, appending to part 0
    // moves points 4..8 to 5..9, writes the new one at 4 and sets the start of part 1 to 5.
    std::memmove(base + pointBytes, base, pointBytes * static_cast<size_t>(numPoints - position));
    for (int32_t i = part + 1; i < parts; ++i) setPartStart(i, partStart(i) + 1);
  }
  writePoint(position, point);
  // Raised only after the position is known, because GetPartSize derives the last part's size from
  // this count.
  setNumPoints(numPoints + 1);
  empty_ = false;
}

// Only the count goes down; the bytes, the part starts and the box stay as they are. Suitable for
// the last part only, since the point removed is the last of the whole shape.
void TGIS_Shape::dropLastPoint() {
  const int32_t n = GetNumPoints();
  if (n > 0) setNumPoints(n - 1);
  if (n <= 1) empty_ = true;
}

void TGIS_Shape::AddPoint(const GeoPoint& point) {
  beginChange();
  if (header_ == nullptr && type_ != ShapeType::Point) AddPart();
  // Goes to the last part; a point shape that has no coordinates yet has no parts, so the index is
  // held at 0.
  AppendPoint(std::max(GetNumParts() - 1, 0), point);
}

void TGIS_Shape::Lock(uint8_t level) {
  lockLevel_ = level;
  // Cleared so that Unlock rebuilds the box only for changes made under this lock.
  dirty_ = false;
}

void TGIS_Shape::recalcExtent() {
  if (empty_ || header_ == nullptr) return;
  const int32_t n = GetNumPoints();
  GeoExtent box{};
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* p = points_ + pointBytes * static_cast<size_t>(i);
    const GeoPoint point{readF64(p), readF64(p + 8)};
    // The first point starts the box, so the zeros it was created with never become part of it.
    if (i == 0) {
      box = shaperules::BoxStart(point);
    } else {
      shaperules::BoxAdd(box, point.X, point.Y);
    }
  }
  setBox(box);
}

void TGIS_Shape::Unlock() {
  if (lockLevel_ == 0) return;
  // Level 4 is not released here: the box is brought up to date, but the shape stays locked and
  // the layer's extent is left alone.
  if (lockLevel_ == 4) {
    if (dirty_ && !borrowed_) recalcExtent();
    dirty_ = false;
    return;
  }
  // Remembered because lockLevel_ is overwritten below, while the original level still decides
  // whether the layer hears of the new box.
  const uint8_t oldLevel = lockLevel_;
  if (dirty_ && !borrowed_ && !empty_) {
    const GeoExtent oldBox = GetExtent();
    lockLevel_ = 2;
    recalcExtent();
    const GeoExtent newBox = GetExtent();
    if (layer_ != nullptr && !(newBox == oldBox) && oldLevel < 3) {
      layer_->SetExtent(GisMaxExtent(layer_->Extent(), newBox));
    }
  }
  lockLevel_ = 0;
  dirty_ = false;
}

TGIS_Variant TGIS_Shape::GetField(std::string_view name) const {
  if (layer_ == nullptr) throw EGIS_Exception(GisMessage::GIS_RS_ERR_FIELDNOEXIST, name);
  // Declared fields are looked up first, so a layer field named GIS_UID hides the built-in one.
  const int i = layer_->FindField(name);
  if (i < 0) {
    const std::string upper = upperAscii(name);
    if (upper == "GIS_UID") return TGIS_Variant(uid_);
    if (upper == "GIS_SELECTED") return TGIS_Variant(selected_);
    if (upper == "GIS_HIDDEN") return TGIS_Variant(hidden_);
    if (upper == "GIS_AREA") return TGIS_Variant(GisShapeArea(*this));
    if (upper == "GIS_LENGTH") return TGIS_Variant(GisShapeLength(*this));
    return TGIS_Variant();
  }
  // The list may be shorter than the layer's field list, as SetField grows it only as far as
  // needed. An index past its end or an unassigned entry counts as "no own value", and the stored
  // record is asked next.
  if (values_ && static_cast<size_t>(i) < values_->size() &&
      !(*values_)[static_cast<size_t>(i)].IsUnassigned()) {
    return (*values_)[static_cast<size_t>(i)];
  }
  const TGIS_FieldInfo* field = layer_->FieldInfo(i);
  if (field != nullptr && field->InFile) {
    try {
      return layer_->ReadStoredValue(uid_, *field, i);
    } catch (...) {
      // A stored value that cannot be read counts as not given.
      return TGIS_Variant();
    }
  }
  return TGIS_Variant();
}

void TGIS_Shape::SetField(std::string_view name, const TGIS_Variant& value) {
  if (layer_ == nullptr) throw EGIS_Exception(GisMessage::GIS_RS_ERR_FIELDNOEXIST, name);
  const int i = layer_->FindField(name);
  if (i < 0) {
    const std::string upper = upperAscii(name);
    // The only built-in names that can be set. They change the shape's state without marking it
    // modified; other names that are not fields, GIS_UID included, throw.
    if (upper == "GIS_SELECTED" || upper == "GIS_HIDDEN") {
      const auto flag = value.ToBoolean();
      if (!flag) throw EGIS_Exception(GisMessage::GIS_RS_ERR_WRONGBOOLEAN, value.ToText());
      (upper == "GIS_SELECTED" ? selected_ : hidden_) = *flag;
      return;
    }
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FIELDNOEXIST, name);
  }
  TGIS_FieldInfo& field = *layer_->FieldInfo(i);
  if (field.Excluded || field.ReadOnly) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FIELDREADONLY, name);
  }

  // Converted before the list is touched, so a conversion that throws leaves the old value in
  // place.
  TGIS_Variant stored = GisFieldValue(field, value);
  if (!values_) values_ = std::make_unique<TGIS_VariantList>();
  // Setting field 5 on an empty list makes six entries, of which 0 to 4 stay unassigned and still
  // fall back to the stored record.
  if (values_->size() <= static_cast<size_t>(i)) values_->resize(static_cast<size_t>(i) + 1);
  (*values_)[static_cast<size_t>(i)] = std::move(stored);
  markModified();
}

// Copies by field name, so the two layers may order their fields differently. Fields the target
// lacks and those excluded on either side are passed over.
void TGIS_Shape::CopyFields(const TGIS_Shape& source) {
  if (layer_ == nullptr || source.layer_ == nullptr) return;
  const TGIS_LayerVector& sourceLayer = *source.layer_;
  for (int k = 0; k < sourceLayer.FieldCount(); ++k) {
    const TGIS_FieldInfo* from = sourceLayer.FieldInfo(k);
    if (from->Excluded) continue;
    const int j = layer_->FindField(from->Name);
    if (j < 0) continue;
    TGIS_FieldInfo* to = layer_->FieldInfo(j);
    if (to->Excluded) continue;
    const bool readOnly = to->ReadOnly;
    // SetField refuses read-only fields, so the flag is lifted for this one call. It belongs to
    // the layer's definition, shared by all its shapes, and is therefore put back on the error
    // path as well.
    to->ReadOnly = false;
    try {
      SetField(from->Name, source.GetField(from->Name));
    } catch (...) {
      to->ReadOnly = readOnly;
      throw;
    }
    to->ReadOnly = readOnly;
  }
}

// Only the layer is taken from this shape; its geometry and values play no part. The caller owns
// the result.
std::unique_ptr<TGIS_Shape> TGIS_Shape::CreateFromWKT(std::string_view text) const {
  return ParseWKT(text, nullptr, {}, false, -1, layer_);
}

// Gives the layer-held shape for this uid, which may be another object than the one called.
// Callers must go on with the returned pointer, or their changes will miss the shape the layer
// keeps.
TGIS_Shape* TGIS_Shape::MakeEditable() {
  if (editable_ || uid_ == 0 || layer_ == nullptr) return this;
  const auto [found, index] = layer_->LocateUid(uid_);
  // A shape already in memory wins over a new copy, so earlier edits are kept and a uid is not
  // inserted twice.
  if (found) {
    TGIS_Shape* held = layer_->shapes_[index].get();
    held->editable_ = true;
    return held;
  }
  std::unique_ptr<TGIS_Shape> copy = CreateCopy();
  copy->editable_ = true;
  copy->indexed_ = true;
  copy->cachedExtent_ = copy->GetExtent();
  return layer_->insertInMemory(std::move(copy));
}

// Sets a mark on this object only and leaves the geometry in place. For a shape that is merely
// being read, TGIS_LayerVector::DeleteShape goes through the editable copy, which the layer keeps.
void TGIS_Shape::Delete() {
  deleted_ = true;
  markModified();
}

void TGIS_Shape::detachFromBuffer() {
  if (!borrowed_) return;
  if (empty_) {
    // Even an empty copy must not keep pointers into a buffer that the
    // storage overwrites on its next read.
    header_ = nullptr;
    points_ = nullptr;
    borrowed_ = false;
  } else {
    makePrivate();
  }
}

// The constructor takes uid, layer and blocks from the source (uid 0 and no
// layer given); the copy then owns its geometry.
std::unique_ptr<TGIS_Shape> TGIS_ShapePoint::CreateCopy() const {
  auto copy =
      std::make_unique<TGIS_ShapePoint>(this, std::span<const uint8_t>{}, false, 0, nullptr);
  // The constructor hands on the source's borrowed state, so a copy of a borrowed shape still
  // points into the buffer until this call.
  copy->detachFromBuffer();
  return copy;
}

std::unique_ptr<TGIS_Shape> TGIS_ShapeMultiPoint::CreateCopy() const {
  auto copy =
      std::make_unique<TGIS_ShapeMultiPoint>(this, std::span<const uint8_t>{}, false, 0, nullptr);
  copy->detachFromBuffer();
  return copy;
}

std::unique_ptr<TGIS_Shape> TGIS_ShapeArc::CreateCopy() const {
  auto copy = std::make_unique<TGIS_ShapeArc>(this, std::span<const uint8_t>{}, false, 0, nullptr);
  copy->detachFromBuffer();
  return copy;
}

std::unique_ptr<TGIS_Shape> TGIS_ShapePolygon::CreateCopy() const {
  auto copy =
      std::make_unique<TGIS_ShapePolygon>(this, std::span<const uint8_t>{}, false, 0, nullptr);
  copy->detachFromBuffer();
  return copy;
}

// Position 0 is written each time, so a second call replaces the point.
void TGIS_ShapePoint::AddPoint(const GeoPoint& point) {
  beginChange();
  AppendPoint(0, point);
}

// Keeps the last part in its stored form after every call: its ending copy of the first point is
// taken off, the new point is added, and the ending is restored where the kind needs it. A ring
// given A, B, C grows as A A, then A B A, then A B C A; a line given A, B goes from A A to A B.
void TGIS_Shape::addPartPoint(shaperules::PartKind kind, const GeoPoint& point) {
  using shaperules::PartEndsWithFirst;
  beginChange();
  if (!hasHeader()) AddPart();
  const int32_t last = GetNumParts() - 1;
  const int32_t size = lastPartSize();
  if (size == 0) {
    AppendPoint(last, point);
    if (PartEndsWithFirst(kind, false)) AppendPoint(last, point);
    return;
  }
  // Held by value, because the appends below may move the points block.
  const GeoPoint first = GetPoint(last, 0);
  // What the part holds besides its first point: a line of nothing else is
  // stored doubled; a ring's last point is its closing copy.
  const bool holdsOther =
      kind == shaperules::PartKind::Ring ? size > 2 : !(size == 2 && GetPoint(last, 1) == first);
  if (PartEndsWithFirst(kind, holdsOther)) dropLastPoint();
  if (shaperules::PartKeepsPoint(kind, first, point, holdsOther)) AppendPoint(last, point);
  // The new point counts here too: one that differs from the first ends the doubling of a line,
  // while a ring gets its closing copy back.
  if (PartEndsWithFirst(kind, holdsOther || !(point == first))) AppendPoint(last, first);
}

void TGIS_ShapeArc::AddPoint(const GeoPoint& point) {
  addPartPoint(shaperules::PartKind::Line, point);
}

// Callers pass the corners only; the closing point is kept up to date after each one.
void TGIS_ShapePolygon::AddPoint(const GeoPoint& point) {
  addPartPoint(shaperules::PartKind::Ring, point);
}

// Takes over ready-made blocks without copying. They must already follow the layout of type_, with
// box, counts and part starts filled in, as nothing is checked here. The pointers are set before
// empty_ because the counts are read through them.
void TGIS_Shape::adoptBlocks(std::vector<uint8_t> header, std::vector<uint8_t> points) {
  ownHeader_ = std::move(header);
  ownPoints_ = std::move(points);
  header_ = ownHeader_.data();
  points_ = ownPoints_.data();
  borrowed_ = false;
  empty_ = GetNumParts() == 0 || GetNumPoints() == 0;
}

// An empty shape with uid -1 and no layer. Every type other than Polygon gets an arc.
std::unique_ptr<TGIS_Shape> GisNullShape(ShapeType type) {
  if (type == ShapeType::Polygon)
    return std::make_unique<TGIS_ShapePolygon>(nullptr, std::span<const uint8_t>(), false, -1,
                                               nullptr);
  return std::make_unique<TGIS_ShapeArc>(nullptr, std::span<const uint8_t>(), false, -1, nullptr);
}

}  // namespace curvista
