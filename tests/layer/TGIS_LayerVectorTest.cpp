/*
 * Exercises a vector layer that keeps its shapes in memory: shapes go in as copies under rising
 * uids, are marked when deleted and dropped for good by a save, and carry attribute values
 * converted by the type of their field. Two small subclasses play the storage, one answering and
 * counting attribute reads, the other lending out shapes that view a shared read buffer. The tests
 * run from the shape list through fields and values to copying between layers and the checks made
 * on names and on opening. Shape pointers returned by a layer belong to that layer, while the
 * shapes passed to AddShape stay with the caller.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "EGIS_Exception.h"
#include "GisWKT.h"
#include "RecordBytes.h"
#include "TGIS_LayerVector.h"

namespace curvista {
namespace {

// A layer with a pretend attribute table of `records` rows, so GetField's
// path to stored values can be seen.
class StoredLayer : public TGIS_LayerVector {
 public:
  explicit StoredLayer(int32_t records) : records_(records) {
    AddStoredField("NAME", FieldType::String, 0, true, 20, 0);
    AddStoredField("BAD", FieldType::String, 0, true, 5, 0);
  }
  TGIS_Variant ReadStoredValue(int32_t uid, const TGIS_FieldInfo& field, int) override {
    // Counted before any outcome, failures included, so an unchanged count proves that the layer
    // did not ask for a stored value at all.
    ++reads;
    // Comes before the range check, so BAD fails for every uid. It compares the loaded name, which
    // stays the same when a field is renamed.
    if (field.LoadedName == "BAD") throw std::runtime_error("damaged record");
    // Rows are numbered like uids, from 1. With two records, uid 3 gives an unassigned value, the
    // same as a shape added after the table was written.
    if (uid < 1 || uid > records_) return TGIS_Variant();
    return TGIS_Variant("row" + std::to_string(uid));
  }
  int reads = 0;

 private:
  int32_t records_;
};

// Builds a free two-point line: no layer, uid -1, owned by the caller. Being free, it can be added
// to several layers or several times to one.
std::unique_ptr<TGIS_Shape> line(double x0, double y0, double x1, double y1) {
  auto s = std::make_unique<TGIS_ShapeArc>(nullptr, std::span<const uint8_t>{}, false, -1, nullptr);
  s->AddPart();
  s->AddPoint(GeoPoint{x0, y0});
  s->AddPoint(GeoPoint{x1, y1});
  return s;
}

TEST(TGIS_LayerVector, AddShapeTakesACopyWithNewUidAndUnitesExtent) {
  TGIS_LayerVector layer;
  EXPECT_EQ(layer.GetLastUid(), 0);
  EXPECT_EQ(layer.GetNewUid(), 1);
  EXPECT_EQ(layer.GetShape(0), nullptr);
  EXPECT_EQ(layer.GetShape(-1), nullptr);
  // Null in gives null out and uses up no uid, since the first real shape below still gets 1.
  EXPECT_EQ(layer.AddShape(nullptr, false), nullptr);

  auto s = line(0, 0, 2, 1);
  TGIS_Shape* first = layer.AddShape(s.get(), false);
  s.reset();  // the caller frees its argument
  EXPECT_EQ(first->Uid(), 1);
  EXPECT_EQ(layer.Extent(), (GeoExtent{0, 0, 2, 1}));
  EXPECT_TRUE(layer.IsModified());
  EXPECT_TRUE(first->IsNew());
  EXPECT_TRUE(first->IsEditable());
  EXPECT_EQ(first->Layer(), &layer);

  auto t = line(-1, 5, 0, 0);
  TGIS_Shape* second = layer.AddShape(t.get(), false);
  EXPECT_EQ(second->Uid(), 2);
  EXPECT_EQ(t->Uid(), -1);  // argument unchanged
  EXPECT_EQ(t->Layer(), nullptr);
  // The union of both boxes: 0..2 by 0..1 joined with -1..0 by 0..5 gives -1..2 by 0..5.
  EXPECT_EQ(layer.Extent(), (GeoExtent{-1, 0, 2, 5}));
  EXPECT_EQ(layer.GetShape(1), first);
  EXPECT_EQ(layer.GetShape(1)->GetPoint(0, 1), (GeoPoint{2, 1}));
  EXPECT_EQ(layer.GetShape(3), nullptr);
  EXPECT_EQ(layer.GetLastUid(), 2);
}

TEST(TGIS_LayerVector, DeleteShapeMarksOnlyExistingShapesAndSaveDropsThem) {
  TGIS_LayerVector layer;
  for (int i = 0; i < 4; ++i) {
    auto s = line(i, 0, i + 1, 1);
    layer.AddShape(s.get(), false);
  }
  // Adding the shapes has set the flag, so it is cleared here to let the checks below see the
  // effect of DeleteShape alone.
  layer.SetModified(false);
  layer.DeleteShape(9);
  layer.DeleteShape(0);
  EXPECT_FALSE(layer.IsModified());
  layer.DeleteShape(3);
  EXPECT_TRUE(layer.IsModified());
  // A deleted shape can still be looked up by uid until the layer is saved. Code that calls
  // GetShape therefore has to test IsDeleted itself, unlike the walk below, which passes over uid
  // 3.
  ASSERT_NE(layer.GetShape(3), nullptr);
  EXPECT_TRUE(layer.GetShape(3)->IsDeleted());
  EXPECT_FALSE(layer.GetShape(2)->IsDeleted());

  layer.MoveFirst(GisWholeWorld(), {}, ShapeType::Unknown, true);
  std::vector<int32_t> seen;
  for (; !layer.Eof(); layer.MoveNext()) seen.push_back(layer.CurrentShape()->Uid());
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 4}));

  // A plain layer saves by compacting itself, like a storage rewrite.
  layer.SaveAll();
  EXPECT_FALSE(layer.IsModified());
  // Saving renumbers the shapes that are left without gaps. The line that started at x = 3 had uid
  // 4 and is now uid 3, so uids remembered from before a save may name another shape.
  EXPECT_EQ(layer.GetLastUid(), 3);
  EXPECT_EQ(layer.GetShape(3)->GetPoint(0, 0), (GeoPoint{3, 0}));
}

// Serves uids 1..3 as borrowed views of one read buffer, the way a storage
// does, after looking in memory first.
class BufferLayer : public TGIS_LayerVector {
 public:
  BufferLayer() : reading_(nullptr, {}, false, -1, nullptr) {}
  TGIS_Shape* GetShape(int32_t uid) override {
    // The list in memory must win over the stored record, or a deleted or edited shape would come
    // back in its old state.
    if (TGIS_Shape* held = TGIS_LayerVector::GetShape(uid)) return held;
    if (uid < 1 || uid > 3) return nullptr;
    // Overwrites the bytes that an earlier borrowed result still views, and all stored uids share
    // one shape object. A returned pointer therefore describes its uid only until the next stored
    // read. Uid 2 gives the points (2,0) and (2,1).
    buffer_ = testing::PartsRecord({{{uid, 0}, {uid, 1}}});
    reading_.Recreate(nullptr, buffer_, true, uid, this);
    return &reading_;
  }
  // Counts the stored uids even while memory is empty, so the first added shape becomes max(3, 0)
  // + 1 = 4 and cannot collide with a stored one.
  int32_t GetLastUid() override { return std::max(3, TGIS_LayerVector::GetLastUid()); }
  // Declared before the shape that views it, so it is built earlier and destroyed later than that
  // view.
  std::vector<uint8_t> buffer_;

 private:
  TGIS_ShapeArc reading_;
};

TEST(TGIS_LayerVector, DeletingStoredShapesKeepsTheListSortedAndTheBufferIntact) {
  BufferLayer layer;
  auto s = line(7, 7, 8, 8);
  TGIS_Shape* added = layer.AddShape(s.get(), false);
  EXPECT_EQ(added->Uid(), 4);
  // Uid 4 is already held and the deletions run downwards, so a list that merely appended would
  // read 4, 2, 1. Lookup by uid relies on ascending order.
  layer.DeleteShape(2);
  layer.DeleteShape(1);
  const auto& held = layer.InMemoryShapes();
  // Deleting a stored shape brings a copy of its own into memory to carry the mark, which makes
  // two copies plus the added shape.
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[0]->Uid(), 1);
  EXPECT_EQ(held[1]->Uid(), 2);
  EXPECT_EQ(held[2]->Uid(), 4);
  TGIS_Shape* two = layer.GetShape(2);
  EXPECT_TRUE(two->IsDeleted());
  EXPECT_FALSE(two->IsBorrowed());
  EXPECT_TRUE(two->IsEditable());
  EXPECT_EQ(two->GetPoint(0, 1), (GeoPoint{2, 1}));
  // Reading uid 3 reuses the buffer; the edited copies do not see it.
  EXPECT_FALSE(layer.GetShape(3)->IsDeleted());
  EXPECT_EQ(layer.GetShape(1)->GetPoint(0, 0), (GeoPoint{1, 0}));
  EXPECT_EQ(layer.GetShape(2)->GetPoint(0, 0), (GeoPoint{2, 0}));
}

TEST(TGIS_LayerVector, StaleInMemoryCopyIsDroppedOnLookup) {
  TGIS_LayerVector layer;
  for (int i = 0; i < 3; ++i) {
    auto s = line(i, 0, i + 1, 1);
    layer.AddShape(s.get(), false);
  }
  layer.GetShape(2)->SetStale(true);
  // The lookup itself removes the stale entry and answers null, so a call to GetShape can shorten
  // the list and free a shape.
  EXPECT_EQ(layer.GetShape(2), nullptr);
  EXPECT_EQ(layer.InMemoryShapes().size(), 2u);
  // After the removal uid 3 sits at index 1, so uids and list positions no longer run in step.
  EXPECT_NE(layer.GetShape(3), nullptr);
}

TEST(TGIS_LayerVector, GetFieldReadsPseudoFieldsOwnAndStoredValues) {
  // Two records for three shapes: the third has no stored row behind it.
  StoredLayer layer(2);
  auto s = line(0, 0, 1, 1);
  TGIS_Shape* one = layer.AddShape(s.get(), false);
  TGIS_Shape* two = layer.AddShape(s.get(), false);
  TGIS_Shape* three = layer.AddShape(s.get(), false);
  EXPECT_EQ(three->GetField("gis_uid"), TGIS_Variant(int32_t{3}));
  EXPECT_EQ(one->GetField("name"), TGIS_Variant("row1"));
  EXPECT_EQ(two->GetField("NAME"), TGIS_Variant("row2"));
  EXPECT_TRUE(three->GetField("NAME").IsUnassigned());  // beyond the records
  EXPECT_TRUE(one->GetField("BAD").IsUnassigned());     // read error swallowed
  EXPECT_TRUE(one->GetField("NO_SUCH").IsUnassigned());

  one->SetField("NAME", TGIS_Variant("own"));
  const int readsBefore = layer.reads;
  EXPECT_EQ(one->GetField("NAME"), TGIS_Variant("own"));
  // A value set on the shape hides the stored one, and no read is made for it.
  EXPECT_EQ(layer.reads, readsBefore);
  // Empty text is kept as null, which still counts as a value of the shape's own. Were it treated
  // as unassigned, the stored "row1" would show through again.
  one->SetField("NAME", TGIS_Variant(""));
  EXPECT_TRUE(one->GetField("NAME").IsNull());

  // Without a layer there is no field list to look the name up in, so this is an error and not an
  // unassigned value.
  EXPECT_THROW(s->GetField("NAME"), EGIS_Exception);  // free shape
}

TEST(TGIS_LayerVector, FieldsAreFoundIgnoringCaseAndNotDuplicated) {
  TGIS_LayerVector layer;
  EXPECT_EQ(layer.FindField("X"), -1);
  layer.AddField("Name", FieldType::String, 20, 0);
  layer.AddField("Area", FieldType::Number, 10, 2);
  layer.AddField("Day", FieldType::Date, 8, 0);
  EXPECT_EQ(layer.FindField("AREA"), 1);
  EXPECT_EQ(layer.FindField("day"), 2);
  EXPECT_EQ(layer.FindField("Name"), 0);
  EXPECT_EQ(layer.FindField("Nam"), -1);
  EXPECT_EQ(layer.FieldInfo(3), nullptr);
  EXPECT_EQ(layer.FieldInfo(-1), nullptr);
  // Caught by hand because both the key and the text matter. The message quotes the name as the
  // caller spelled it, not the existing "Name".
  try {
    layer.AddField("NAME", FieldType::Float, 5, 1);
    FAIL() << "duplicate accepted";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_FIELDEXIST);
    EXPECT_STREQ(e.what(), "0050 Field \"NAME\" already exist");
  }
  EXPECT_EQ(layer.FieldCount(), 3);
  // A rename through FieldInfo must not leave the index pointing at the old name.
  layer.FieldInfo(1)->Name = "SURFACE";
  EXPECT_EQ(layer.FindField("surface"), 1);
  EXPECT_EQ(layer.FindField("area"), -1);
  // Renaming changes Name only. The loaded name goes on identifying the field, which StoredLayer
  // above depends on when it is asked for a value.
  EXPECT_EQ(layer.FindFieldByLoadedName("AREA"), 1);
}

TEST(TGIS_LayerVector, ImportStructureKeepsExistingSameNamedField) {
  TGIS_LayerVector target;
  target.AddField("NAME", FieldType::String, 20, 0);
  TGIS_LayerVector source;
  source.AddField("name", FieldType::String, 80, 0);
  source.AddField("CODE", FieldType::Number, 6, 0);
  source.AddField("GONE", FieldType::Number, 6, 0);
  source.FieldInfo(2)->Deleted = true;
  target.AddField("GONE", FieldType::Number, 6, 0);
  target.ImportStructure(source);
  ASSERT_EQ(target.FieldCount(), 3);
  // The target's own definition wins when names match without regard to case: width 20 and the
  // spelling "NAME" stay, not 80 and "name".
  EXPECT_EQ(target.FieldInfo(0)->Width, 20);
  EXPECT_EQ(target.FieldInfo(0)->Name, "NAME");
  EXPECT_EQ(target.FieldInfo(2)->Name, "CODE");
  // The deleted mark does carry over: the target's GONE was live before the import and takes the
  // mark from the source field of that name.
  EXPECT_TRUE(target.FieldInfo(1)->Deleted);
}

TEST(TGIS_LayerVector, SetFieldConvertsByFieldTypeAndRefusesBadValues) {
  TGIS_LayerVector layer;
  layer.AddField("S", FieldType::String, 3, 0);
  layer.AddField("N0", FieldType::Number, 10, 0);
  layer.AddField("N2", FieldType::Number, 10, 2);
  layer.AddField("F", FieldType::Float, 20, 0);
  layer.AddField("B", FieldType::Boolean, 1, 0);
  layer.AddField("D", FieldType::Date, 8, 0);
  layer.AddField("RO", FieldType::String, 5, 0);
  layer.FieldInfo(6)->ReadOnly = true;
  auto s = line(0, 0, 1, 1);
  TGIS_Shape* shape = layer.AddShape(s.get(), false);

  struct Case {
    const char* field;
    TGIS_Variant in;
    TGIS_Variant stored;  // unassigned: expect the error below
    GisMessage error;
  };
  const auto E = GisMessage::GIS_RS_ERR_WRONGFIELD;  // unused marker for success cases
  // A Number field without decimals stores an integer: "12,7" is read with the comma as decimal
  // separator and rounds to 13, while "5e9" exceeds 2147483647 and is kept as int64. With
  // decimals, or in a Float field, the value is a double. Unassigned or empty input becomes null
  // before any conversion, so it raises no error even for N2.
  const Case cases[] = {
      {"S", TGIS_Variant("abcdef"), TGIS_Variant("abcdef"), E},
      {"N0", TGIS_Variant("12,7"), TGIS_Variant(int32_t{13}), E},
      {"N0", TGIS_Variant("5e9"), TGIS_Variant(int64_t{5000000000}), E},
      {"N0", TGIS_Variant(int32_t{42}), TGIS_Variant(int32_t{42}), E},
      {"N2", TGIS_Variant("1234.5"), TGIS_Variant(1234.5), E},
      {"F", TGIS_Variant(int32_t{3}), TGIS_Variant(3.0), E},
      {"N0", TGIS_Variant("abc"), TGIS_Variant(), GisMessage::GIS_RS_ERR_WRONGFLOAT},
      {"F", TGIS_Variant("1.5.3"), TGIS_Variant(), GisMessage::GIS_RS_ERR_WRONGFLOAT},
      {"B", TGIS_Variant("yes"), TGIS_Variant(true), E},
      {"B", TGIS_Variant("f"), TGIS_Variant(false), E},
      {"B", TGIS_Variant("0"), TGIS_Variant(false), E},
      {"B", TGIS_Variant("?"), TGIS_Variant(), GisMessage::GIS_RS_ERR_WRONGBOOLEAN},
      {"D", TGIS_Variant("20110921"), TGIS_Variant::FromDateTime(40807), E},
      {"D", TGIS_Variant("2011-09-21"), TGIS_Variant::FromDateTime(40807), E},
      {"D", TGIS_Variant("20110231"), TGIS_Variant(), GisMessage::GIS_RS_ERR_WRONGDATE},
      {"D", TGIS_Variant(true), TGIS_Variant(), GisMessage::GIS_RS_ERR_WRONGDATE},
      {"S", TGIS_Variant(), TGIS_Variant::Null(), E},
      {"N2", TGIS_Variant(""), TGIS_Variant::Null(), E},
      {"RO", TGIS_Variant("x"), TGIS_Variant(), GisMessage::GIS_RS_ERR_FIELDREADONLY},
      {"MISSING", TGIS_Variant("x"), TGIS_Variant(), GisMessage::GIS_RS_ERR_FIELDNOEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.in.ToText());
    // Unassigned can serve as the mark for a refusal because each accepted write in the table
    // stores a value or null.
    if (c.stored.IsUnassigned()) {
      try {
        shape->SetField(c.field, c.in);
        ADD_FAILURE() << "no error";
      } catch (const EGIS_Exception& e) {
        EXPECT_EQ(e.Key(), c.error);
      }
      continue;
    }
    shape->SetField(c.field, c.in);
    EXPECT_EQ(shape->GetField(c.field), c.stored);
  }
  // Declared as 3 and raised by the six letters of "abcdef". The null written to S later does not
  // bring it down again.
  EXPECT_EQ(layer.FieldInfo(0)->Width, 6);  // widened to the longest text
  // Not among the declared fields: this name writes the selection state of the shape itself.
  shape->SetField("gis_selected", TGIS_Variant(true));
  EXPECT_TRUE(shape->IsSelected());
}

TEST(TGIS_LayerVector, CopyAttributesImportsStructureAndCopiesByName) {
  TGIS_LayerVector source;
  source.AddField("CODE", FieldType::Number, 6, 0);
  source.AddField("NAME", FieldType::String, 10, 0);
  auto s = line(0, 0, 1, 1);
  TGIS_Shape* inSource = source.AddShape(s.get(), false);
  inSource->SetField("NAME", TGIS_Variant("river"));
  inSource->SetField("CODE", TGIS_Variant(int32_t{7}));

  TGIS_LayerVector target;
  target.AddField("NAME", FieldType::String, 10, 0);
  target.FieldInfo(0)->ReadOnly = true;  // suspended while copying
  // Passing false takes the geometry alone, and the new shape does not look back to the source
  // layer for its values.
  TGIS_Shape* bare = target.AddShape(inSource, false);
  EXPECT_TRUE(bare->GetField("NAME").IsUnassigned());
  TGIS_Shape* copied = target.AddShape(inSource, true);
  ASSERT_EQ(target.FieldCount(), 2);
  // CODE is field 0 in the source but field 1 here, so copying by position would put 7 into NAME.
  EXPECT_EQ(copied->GetField("NAME"), TGIS_Variant("river"));
  EXPECT_EQ(copied->GetField("CODE"), TGIS_Variant(int32_t{7}));
  // The flag must be back after the copy, or later edits could write to a protected field.
  EXPECT_TRUE(target.FieldInfo(0)->ReadOnly);
}

TEST(TGIS_LayerVector, ImportLayerFiltersTypeAndSkipsDeleted) {
  TGIS_LayerVector source;
  source.AddField("NAME", FieldType::String, 10, 0);
  auto a = line(0, 0, 1, 1);
  auto p = CreateShapeFromWKT("POLYGON((0 0,4 0,4 4))");
  ASSERT_NE(p, nullptr);
  source.AddShape(a.get(), false);
  source.AddShape(p.get(), false)->SetField("NAME", TGIS_Variant("sq"));
  source.AddShape(p.get(), false);
  // Leaves one candidate: the line has the wrong type and uid 3 is deleted, so only the polygon
  // named "sq" can pass.
  source.DeleteShape(3);

  TGIS_LayerVector out;
  out.AddField("OLD", FieldType::String, 5, 0);
  auto stray = line(9, 9, 8, 8);
  out.AddShape(stray.get(), false);
  out.ImportLayer(&source, source.Extent(), ShapeType::Polygon, {}, false);
  EXPECT_FALSE(out.IsModified());
  EXPECT_TRUE(out.IsOpened());
  // The stray line was discarded before the import, otherwise the polygon would have uid 2.
  ASSERT_EQ(out.GetLastUid(), 1);
  EXPECT_EQ(out.GetShape(1)->Type(), ShapeType::Polygon);
  EXPECT_EQ(out.GetShape(1)->GetField("NAME"), TGIS_Variant("sq"));
  EXPECT_EQ(out.FindField("OLD"), -1);  // not stored: dropped by the revert
}

TEST(TGIS_LayerVector, TypesNameAndOpenChecks) {
  TGIS_LayerVector layer;
  EXPECT_EQ(layer.DefaultShapeType(), ShapeType::Unknown);
  layer.SetSupportedTypes(GisShapeTypeBit(ShapeType::Polygon) | GisShapeTypeBit(ShapeType::Arc));
  // With several types supported the default falls on Arc, although Polygon comes first in the
  // expression. An explicit default then overrides this choice.
  EXPECT_EQ(layer.DefaultShapeType(), ShapeType::Arc);
  layer.SetDefaultShapeType(ShapeType::Polygon);
  EXPECT_EQ(layer.DefaultShapeType(), ShapeType::Polygon);

  struct View : TGIS_ViewerLink {
    bool HasOtherLayerNamed(std::string_view name, const TGIS_LayerAbstract*) const override {
      // Tests just the length and the first letter, which is enough here: "rivers" has six letters
      // and passes, "ROADS" clashes.
      return name.size() == 5 && (name[0] == 'r' || name[0] == 'R');  // "roads" in any case
    }
    int CodePage() const override { return 852; }
  } view;
  layer.SetViewer(&view);
  layer.SetName("rivers");
  EXPECT_THROW(layer.SetName("ROADS"), EGIS_Exception);
  EXPECT_EQ(layer.Name(), "rivers");
  // The layer has set no code page, so it takes the viewer's; the output code page does not follow
  // it.
  EXPECT_EQ(layer.CodePage(), 852);
  EXPECT_EQ(layer.OutCodePage(), kGisSystemCodePage);

  struct BadExtent : TGIS_LayerVector {
    // One coordinate of 1e101 is enough for Open to refuse the layer, and the refusal must leave
    // it closed.
    void OpenStorage() override { setExtentQuietly(GeoExtent{0, 0, 1e101, 1}); }
  } bad;
  bad.SetName("bad");
  try {
    bad.Open();
    FAIL() << "bad extent accepted";
  } catch (const EGIS_Exception& e) {
    EXPECT_EQ(e.Key(), GisMessage::GIS_RS_ERR_LAYERBADEXTENT);
    EXPECT_NE(std::string(e.what()).find("\"bad\""), std::string::npos);
  }
  EXPECT_FALSE(bad.IsOpened());
}

}  // namespace
}  // namespace curvista
