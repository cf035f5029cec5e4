/*
 * Implements a vector layer held in memory: shapes sit in one list sorted by uid, fields in
 * another in column order. Lookups binary-search the shape list, while an iteration walks the same
 * list by position, so code that adds or removes an entry must also correct that position and the
 * current shape. Field names are found through sorted indexes built on demand and thrown away when
 * the field list changes. An import reverts the layer, takes over the source's fields, copies the
 * matching shapes under new uids and then opens the layer again.
 */
#include "TGIS_LayerVector.h"

#include <algorithm>

#include "EGIS_Exception.h"

namespace curvista {

namespace {

// Folds only a to z. Other bytes stay as they are, so accented letters differing in case still
// count as different names.
std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

TGIS_LayerVector::TGIS_LayerVector() = default;

TGIS_LayerVector::~TGIS_LayerVector() = default;

// An explicitly set type wins. Otherwise the first supported type in the loop's order is taken, so
// a layer supporting arcs and polygons gives Arc.
ShapeType TGIS_LayerVector::DefaultShapeType() const {
  if (defaultShapeType_ != ShapeType::Unknown) return defaultShapeType_;
  for (ShapeType t :
       {ShapeType::Point, ShapeType::MultiPoint, ShapeType::Arc, ShapeType::Polygon}) {
    if (supportedTypes_ & GisShapeTypeBit(t)) return t;
  }
  return ShapeType::Unknown;
}

// Zero means unset at each step: the layer's own page, then the viewer's, then the system's.
int TGIS_LayerVector::CodePage() const {
  if (codePage_ != 0) return codePage_;
  if (Viewer() != nullptr && Viewer()->CodePage() != 0) return Viewer()->CodePage();
  return kGisSystemCodePage;
}

int TGIS_LayerVector::OutCodePage() const {
  if (outCodePage_ != 0) return outCodePage_;
  if (Viewer() != nullptr && Viewer()->OutCodePage() != 0) return Viewer()->OutCodePage();
  return kGisSystemCodePage;
}

// Returns whether uid is present and its index, or the index where inserting it keeps the list
// sorted. With uids 2, 5 and 9, asking for 6 gives false and 2. A matching stale shape is erased
// and the search repeated, so a mere lookup can free a shape and shift later indexes.
std::pair<bool, size_t> TGIS_LayerVector::LocateUid(int32_t uid) {
  for (;;) {
    const auto it = std::lower_bound(
        shapes_.begin(), shapes_.end(), uid,
        [](const std::unique_ptr<TGIS_Shape>& s, int32_t u) { return s->Uid() < u; });
    const size_t index = static_cast<size_t>(it - shapes_.begin());
    if (it == shapes_.end() || (*it)->Uid() != uid) return {false, index};
    if (!(*it)->IsStale()) return {true, index};
    if (current_ == it->get()) current_ = nullptr;
    // Entries behind the erased one move down by one: with the iteration at 4, erasing index 1
    // puts its shape at 3.
    if (index < iterPos_) --iterPos_;
    shapes_.erase(it);
  }
}

// Takes ownership and returns a plain pointer. It survives later growth of the list, because only
// the owning pointers move, not the shapes.
TGIS_Shape* TGIS_LayerVector::insertInMemory(std::unique_ptr<TGIS_Shape> shape) {
  const auto [found, index] = LocateUid(shape->Uid());
  TGIS_Shape* raw = shape.get();
  if (found) {
    // Never two entries with one uid: the new one replaces the old.
    if (current_ == shapes_[index].get()) current_ = raw;
    shapes_[index] = std::move(shape);
    return raw;
  }
  // Keep an iteration over the list on the shape it was at.
  if (index <= iterPos_ && iterPos_ < shapes_.size()) ++iterPos_;
  shapes_.insert(shapes_.begin() + static_cast<std::ptrdiff_t>(index), std::move(shape));
  return raw;
}

// A miss sets current_ to null, but a uid below 1 returns before touching it. The iteration is not
// repositioned to the shape found.
TGIS_Shape* TGIS_LayerVector::GetShape(int32_t uid) {
  if (uid < 1) return nullptr;
  const auto [found, index] = LocateUid(uid);
  current_ = found ? shapes_[index].get() : nullptr;
  return current_;
}

int32_t TGIS_LayerVector::GetLastUid() {
  return shapes_.empty() ? 0 : shapes_.back()->Uid();
}

// The number is not reserved: two calls without an insertion between them give the same uid.
int32_t TGIS_LayerVector::GetNewUid() {
  return GetLastUid() + 1;
}

void TGIS_LayerVector::DeleteShape(int32_t uid) {
  TGIS_Shape* shape = GetShape(uid);
  if (shape == nullptr) return;
  shape->MakeEditable()->Delete();
}

// The layer owns the copy and returns it, while the caller's shape stays the caller's. The new uid
// is one above the last, so the copy goes to the end of the list.
TGIS_Shape* TGIS_LayerVector::AddShape(const TGIS_Shape* shape, bool copyAttributes) {
  if (shape == nullptr) return nullptr;
  std::unique_ptr<TGIS_Shape> copy = shape->CreateCopy();
  // Own values are indexed by the fields of the shape's layer; in another
  // layer they would land in the wrong columns. CopyFields below re-maps them
  // by name when attributes are wanted.
  if (shape->Layer() != this) copy->values_.reset();
  copy->layer_ = this;
  copy->uid_ = GetNewUid();
  copy->new_ = true;
  copy->editable_ = true;
  copy->cachedExtent_ = copy->GetExtent();
  TGIS_Shape* added = insertInMemory(std::move(copy));
  added->markModified();
  // An empty shape has no meaningful extent and must not widen the layer's.
  if (!shape->IsEmpty()) {
    const GeoExtent shapeExtent = shape->GetExtent();
    if (!(shapeExtent == Extent())) SetExtent(GisMaxExtent(shapeExtent, Extent()));
  }
  if (copyAttributes && shape->Layer() != nullptr) {
    // The columns must exist before the values are copied into them by name.
    ImportStructure(*shape->Layer());
    added->CopyFields(*shape);
  }
  return added;
}

// Avoids copying the geometry when the shape is free-standing. One that belongs to a layer or
// borrows its data is copied without attributes instead, and the object passed in is destroyed on
// return.
TGIS_Shape* TGIS_LayerVector::AddShape(std::unique_ptr<TGIS_Shape> shape) {
  if (shape == nullptr) return nullptr;
  if (shape->Layer() != nullptr || shape->IsBorrowed()) return AddShape(shape.get(), false);
  // What CreateCopy would reset; the blocks, flags and own parameters stay
  // as a copy would take them. Own values are indexed by another layer's
  // fields (or none), so they go, as in the copying path.
  shape->values_.reset();
  shape->lockLevel_ = 0;
  shape->dirty_ = false;
  shape->indexed_ = false;
  shape->stale_ = false;
  shape->modified_ = false;
  shape->layer_ = this;
  shape->uid_ = GetNewUid();
  shape->new_ = true;
  shape->editable_ = true;
  shape->cachedExtent_ = shape->GetExtent();
  // Read before the move below, which leaves shape null.
  const bool empty = shape->IsEmpty();
  const GeoExtent shapeExtent = shape->GetExtent();
  TGIS_Shape* added = insertInMemory(std::move(shape));
  added->markModified();
  if (!empty && !(shapeExtent == Extent())) SetExtent(GisMaxExtent(shapeExtent, Extent()));
  return added;
}

// The spatial test compares extents, not geometry, so a diagonal line can pass although only its
// box meets the filter. The whole-world filter skips the test, which lets shapes without an extent
// through as well.
bool TGIS_LayerVector::passesFilter(const TGIS_Shape& shape) const {
  if (iterSkipDeleted_ && shape.IsDeleted()) return false;
  if (iterType_ != ShapeType::Unknown && shape.Type() != iterType_) return false;
  if (iterExtent_ == GisWholeWorld()) return true;
  return GisIsCommonExtent(shape.GetExtent(), iterExtent_);
}

// The filters are kept for MoveNext, so a layer has one iteration at a time: a nested MoveFirst
// replaces the outer one.
void TGIS_LayerVector::MoveFirst(const GeoExtent& extent, std::string_view scope,
                                 ShapeType typeFilter, bool skipDeleted) {
  // Scope queries are not interpreted by this layer model.
  (void)scope;
  iterExtent_ = extent;
  iterType_ = typeFilter;
  iterSkipDeleted_ = skipDeleted;
  iterPos_ = 0;
  while (iterPos_ < shapes_.size() && !passesFilter(*shapes_[iterPos_])) ++iterPos_;
  current_ = iterPos_ < shapes_.size() ? shapes_[iterPos_].get() : nullptr;
}

void TGIS_LayerVector::MoveNext() {
  // Guarded so that calls past the end leave the position at the list's size, where Eof holds.
  if (iterPos_ < shapes_.size()) ++iterPos_;
  while (iterPos_ < shapes_.size() && !passesFilter(*shapes_[iterPos_])) ++iterPos_;
  current_ = iterPos_ < shapes_.size() ? shapes_[iterPos_].get() : nullptr;
}

bool TGIS_LayerVector::Eof() {
  return iterPos_ >= shapes_.size();
}

// Goes by the iteration position rather than current_, so a GetShape call inside a loop does not
// change the answer.
TGIS_Shape* TGIS_LayerVector::CurrentShape() {
  return iterPos_ < shapes_.size() ? shapes_[iterPos_].get() : nullptr;
}

// The result is writable. A rename made through it leaves the name index outdated, which findIn
// detects.
TGIS_FieldInfo* TGIS_LayerVector::FieldInfo(int index) {
  if (index < 0 || index >= FieldCount()) return nullptr;
  return fields_[static_cast<size_t>(index)].get();
}

const TGIS_FieldInfo* TGIS_LayerVector::FieldInfo(int index) const {
  if (index < 0 || index >= FieldCount()) return nullptr;
  return fields_[static_cast<size_t>(index)].get();
}

void TGIS_LayerVector::discardFieldIndexes() {
  nameIndex_.clear();
  loadedIndex_.clear();
  // With -1 the next lookup tries column 0 first.
  lastFound_ = -1;
  lastFoundLoaded_ = -1;
}

// Finds a column by current or loaded name, ignoring ASCII case, or returns -1. The index passed
// in must be the one matching byLoaded, as it is filled here on first use.
int TGIS_LayerVector::findIn(std::vector<std::pair<std::string, int>>& index, bool byLoaded,
                             std::string_view name) const {
  auto nameOf = [byLoaded](const TGIS_FieldInfo& f) -> const std::string& {
    return byLoaded ? f.LoadedName : f.Name;
  };
  int& last = byLoaded ? lastFoundLoaded_ : lastFound_;
  // Writers walk the fields in column order: the next one is the likely hit.
  const int next = last + 1;
  // An exact match needs neither folding nor a search: after a hit on column 2, asking for column
  // 3's name is answered here.
  if (next >= 0 && next < FieldCount() && nameOf(*fields_[static_cast<size_t>(next)]) == name) {
    last = next;
    return next;
  }
  const std::string key = upperAscii(name);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (index.empty()) {
      index.reserve(fields_.size());
      for (size_t i = 0; i < fields_.size(); ++i) {
        index.emplace_back(upperAscii(nameOf(*fields_[i])), static_cast<int>(i));
      }
      std::sort(index.begin(), index.end());
    }
    // Column -1 sorts before every real one, so the search lands on the first entry with this key:
    // ("NAME", -1) comes before ("NAME", 0).
    const auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(key, -1));
    if (it == index.end() || it->first != key) {
      // The index may predate a rename made through FieldInfo(); rebuild once.
      if (attempt == 0) {
        index.clear();
        continue;
      }
      return -1;
    }
    const int found = it->second;
    // The entry may carry a name its column no longer has. If column 2 was renamed from OLD to
    // NEW, a search for OLD still hits it, so the index is rebuilt and searched again.
    if (upperAscii(nameOf(*fields_[static_cast<size_t>(found)])) != key) {
      index.clear();
      continue;
    }
    last = found;
    return found;
  }
  return -1;
}

int TGIS_LayerVector::FindField(std::string_view name) const {
  if (fields_.empty()) return -1;
  return findIn(nameIndex_, false, name);
}

int TGIS_LayerVector::FindFieldByLoadedName(std::string_view loadedName) const {
  if (fields_.empty()) return -1;
  return findIn(loadedIndex_, true, loadedName);
}

// A name already taken in any letter case is refused, even when the field holding it is marked
// deleted. Loaded and current values start equal; revert later goes back to the loaded ones.
void TGIS_LayerVector::addFieldInfo(const std::string& name, FieldType type, int32_t binaryWidth,
                                    bool inFile, int32_t width, int32_t decimals) {
  if (FindField(name) >= 0) throw EGIS_Exception(GisMessage::GIS_RS_ERR_FIELDEXIST, name);
  auto field = std::make_unique<TGIS_FieldInfo>();
  field->InFile = inFile;
  field->FieldType = type;
  field->LoadedName = name;
  field->Name = name;
  field->LoadedWidth = width;
  field->Width = width;
  field->LoadedDecimals = decimals;
  field->Decimals = decimals;
  field->BinaryWidth = binaryWidth;
  fields_.push_back(std::move(field));
  discardFieldIndexes();
}

void TGIS_LayerVector::AddField(const std::string& name, FieldType type, int32_t width,
                                int32_t decimals) {
  addFieldInfo(name, type, 0, false, width, decimals);
  SetModified(true);
}

// Unlike AddField, this leaves the modified flag alone.
void TGIS_LayerVector::AddStoredField(const std::string& name, FieldType type, int32_t binaryWidth,
                                      bool inFile, int32_t width, int32_t decimals) {
  addFieldInfo(name, type, binaryWidth, inFile, width, decimals);
}

// Fields are matched by current name. One the layer already has keeps its own type and width; a
// field deleted in the source is marked deleted here if present and is otherwise not added.
void TGIS_LayerVector::ImportStructure(const TGIS_LayerVector& source) {
  // Index-based: the source may be this layer, whose list AddField can grow.
  const int count = source.FieldCount();
  for (int i = 0; i < count; ++i) {
    const TGIS_FieldInfo& field = *source.FieldInfo(i);
    if (field.Excluded) continue;
    const int own = FindField(field.Name);
    if (field.Deleted) {
      if (own >= 0) fields_[static_cast<size_t>(own)]->Deleted = true;
      continue;
    }
    if (own < 0) {
      // Copied first: AddField may reallocate the list `field` lives in.
      const TGIS_FieldInfo copy = field;
      AddField(copy.Name, copy.FieldType, copy.Width, copy.Decimals);
    }
  }
}

// Hands ownership to the caller, or returns null when the uid is absent or its shape was stale.
std::unique_ptr<TGIS_Shape> TGIS_LayerVector::takeInMemory(int32_t uid) {
  const auto [found, index] = LocateUid(uid);
  if (!found) return nullptr;
  if (current_ == shapes_[index].get()) current_ = nullptr;
  if (index < iterPos_) --iterPos_;
  std::unique_ptr<TGIS_Shape> taken = std::move(shapes_[index]);
  shapes_.erase(shapes_.begin() + static_cast<std::ptrdiff_t>(index));
  return taken;
}

// Frees the shapes, so pointers handed out earlier become invalid.
void TGIS_LayerVector::clearShapes() {
  shapes_.clear();
  current_ = nullptr;
  iterPos_ = 0;
}

void TGIS_LayerVector::clearFields() {
  fields_.clear();
  discardFieldIndexes();
}

// Drops fields that did not come from the file and restores the others: one loaded as NAME with
// width 10, now TITLE with width 20, becomes NAME with 10 again.
void TGIS_LayerVector::revert() {
  clearShapes();
  std::erase_if(fields_, [](const std::unique_ptr<TGIS_FieldInfo>& f) { return !f->InFile; });
  for (auto& f : fields_) {
    f->Name = f->LoadedName;
    f->Width = f->LoadedWidth;
    f->Decimals = f->LoadedDecimals;
    f->Deleted = false;
  }
  discardFieldIndexes();
  SetModified(false);
}

// Replaces the layer's content with the source's matching shapes, numbered from 1. A null source
// leaves everything as it was.
void TGIS_LayerVector::ImportLayer(TGIS_LayerVector* source, const GeoExtent& extent,
                                   ShapeType typeFilter, std::string_view scope, bool clip) {
  if (source == nullptr) return;
  // Clipping to the extent is not supported; shapes are taken whole.
  (void)clip;
  if (source == this) {
    // Reverting first would destroy the source: go through a scratch layer.
    TGIS_LayerVector scratch;
    scratch.ImportLayer(this, extent, typeFilter, scope, false);
    ImportLayer(&scratch, GisWholeWorld(), ShapeType::Unknown, {}, false);
    return;
  }
  // Copy before reverting: the caller may pass our own Extent().
  const GeoExtent filterExtent = extent;
  // Copied because the view may point into text that changes when the source's scope is cleared
  // below.
  const std::string filterScope(scope);
  revert();
  ImportStructure(*source);
  TGIS_ViewerLink* view = source->Viewer();
  const std::string savedScope = source->Scope();
  struct Restore {
    TGIS_LayerVector* self;
    TGIS_LayerVector* source;
    TGIS_ViewerLink* view;
    const std::string& scope;
    ~Restore() {
      source->SetScope(scope);
      if (view != nullptr) view->BusyRelease();
      self->SetModified(false);
      self->setOpened(false);
    }
  };
  {
    if (view != nullptr) view->BusyPrepare("Saving \"" + Name() + "\"");
    // Created after BusyPrepare, so the release is paired with a prepare that succeeded. Its
    // destructor also runs when a copy throws.
    Restore restore{this, source, view, savedScope};
    source->SetScope({});
    const int32_t total = source->GetLastUid();
    int64_t visited = 0;
    // The type filter is applied in the loop instead, so rejected shapes still count towards
    // progress and the view is still asked whether to stop.
    source->MoveFirst(filterExtent, filterScope, ShapeType::Unknown, false);
    while (!source->Eof()) {
      TGIS_Shape* shape = source->CurrentShape();
      if (shape != nullptr) {
        ++visited;
        if (!shape->IsDeleted() &&
            (typeFilter == ShapeType::Unknown || shape->Type() == typeFilter)) {
          AddShape(shape, true);
        }
        // The view is asked at the 1st, 101st, 201st shape and so on. Progress is the uid against
        // the last uid, not the number copied.
        if (view != nullptr && visited % 100 == 1 && view->BusyShake(shape->Uid(), total)) break;
      }
      source->MoveNext();
    }
  }
  // Runs after Restore has cleared the opened flag.
  Open();
}

// With uids 1, 2 and 3 and shape 2 deleted, the old 3 becomes 2. Shape pointers obtained before
// the call are no longer valid.
void TGIS_LayerVector::SaveData() {
  // The in-memory "storage" of a plain layer is the list itself; saving
  // compacts it as a storage would: deleted shapes go, uids renumber 1..n.
  ImportLayer(this, GisWholeWorld(), ShapeType::Unknown, {}, false);
}

// A plain layer has no storage beneath its list, so the value is empty; layers backed by files
// override this.
TGIS_Variant TGIS_LayerVector::ReadStoredValue(int32_t uid, const TGIS_FieldInfo& field,
                                               int fieldIndex) {
  (void)uid;
  (void)field;
  (void)fieldIndex;
  return TGIS_Variant();
}

}  // namespace curvista
