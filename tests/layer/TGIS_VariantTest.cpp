/*
 * Pins down how attribute values compare and convert, and how dates map to day numbers and back.
 */
#include <gtest/gtest.h>

#include "TGIS_Variant.h"

namespace curvista {
namespace {

TEST(TGIS_Variant, UnassignedNullAndEmptyTextStayApart) {
  const TGIS_Variant unassigned;
  const TGIS_Variant null = TGIS_Variant::Null();
  const TGIS_Variant empty("");
  EXPECT_TRUE(unassigned.IsUnassigned());
  EXPECT_TRUE(null.IsNull());
  EXPECT_FALSE(null.IsUnassigned());
  EXPECT_NE(unassigned, null);
  EXPECT_NE(null, empty);
  // The integer width is part of equality, so expected values must be given in the type that is
  // stored.
  EXPECT_NE(TGIS_Variant(int32_t{1}), TGIS_Variant(int64_t{1}));
  EXPECT_FALSE(null.ToDouble().has_value());
  EXPECT_FALSE(unassigned.ToBoolean().has_value());
}

TEST(TGIS_Variant, SerialDatesCountFromTheEndOf1899) {
  EXPECT_EQ(GisEncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(GisEncodeDate(1900, 3, 1), 61.0);
  EXPECT_EQ(GisEncodeDate(2011, 9, 21), 40807.0);
  EXPECT_FALSE(GisEncodeDate(2011, 2, 29).has_value());
  EXPECT_TRUE(GisEncodeDate(2012, 2, 29).has_value());
  EXPECT_FALSE(GisEncodeDate(2011, 13, 1).has_value());
  int y = 0;
  int m = 0;
  int d = 0;
  for (int serial = -693593; serial <= 2958465; serial += 997) {  // 0001-01-01 .. 9999-12-31
    // The time of day must be dropped by rounding down, not towards zero: -693592.25 belongs to
    // day -693593. The step of 997 days lands on varied dates over the whole range.
    ASSERT_TRUE(GisDecodeDate(serial + 0.75, y, m, d)) << serial;
    ASSERT_EQ(GisEncodeDate(y, m, d), static_cast<double>(serial)) << serial;
  }
  EXPECT_FALSE(GisDecodeDate(1e12, y, m, d));
  EXPECT_EQ(TGIS_Variant::FromDateTime(40807).ToText(), "2011-09-21");
}

}  // namespace
}  // namespace curvista
