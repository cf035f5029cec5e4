// The window's "zachowaj atrybuty" box: it starts unchecked under the other
// two option boxes, in the panel's free space, and a checked run copies the
// input's attribute values while an unchecked one writes the fields empty,
// as the window always did.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>

#include "TForm1.h"
#include "WindowTestSupport.h"

namespace curvista::testing {
namespace {

class AttributesBox : public FormFixture {};

TEST_F(AttributesBox, SitsUncheckedUnderTheOtherOptionsAndCoversNothing) {
  ASSERT_NE(form->CheckBox3, nullptr);
  EXPECT_EQ(form->CheckBox3->text(), QString::fromUtf8("zachowaj atrybuty"));
  EXPECT_FALSE(form->CheckBox3->isChecked());
  // The three option boxes stand one under another between the input
  // choice and the start button, each clear of every other control.
  ExpectOptionBoxInFreeStrip(*form, *form->CheckBox1, *form->Button1);
  ExpectOptionBoxInFreeStrip(*form, *form->CheckBox2, *form->CheckBox1);
  ExpectOptionBoxInFreeStrip(*form, *form->CheckBox3, *form->CheckBox2);
}

TEST_F(AttributesBox, CheckedRunCopiesTheValuesUncheckedRunLeavesThemEmpty) {
  const std::string input = dir / "drogi.shp";
  WriteShapefile(input, LineFixture());
  runWithOption(form->CheckBox3, false, input, dir / "puste.shp");
  EXPECT_FALSE(form->Job.KeepAttributes);
  runWithOption(form->CheckBox3, true, input, dir / "pelne.shp");
  EXPECT_TRUE(form->Job.KeepAttributes);
  const OgrLayer empty = ReadWithOgr(dir / "puste.shp");
  const OgrLayer kept = ReadWithOgr(dir / "pelne.shp");
  ASSERT_EQ(empty.features.size(), 3u);
  ASSERT_EQ(kept.features.size(), 3u);
  EXPECT_EQ(empty.fieldDefs, kept.fieldDefs);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kept.features[i].values,
              (std::vector<std::string>{"droga" + std::to_string(i + 1), std::to_string(i + 1)}));
    for (const std::string& value : empty.features[i].values) EXPECT_EQ(value, "");
  }
}

}  // namespace
}  // namespace curvista::testing
