/*
 * Checks the conversion between variants and the fixed-width text of DBF columns, in both
 * directions. Encoding cases go through one helper that hands a buffer of the column's width to
 * the encoder for the column type, and the whole buffer is compared. Decoding cases pass raw bytes
 * straight to the decoder and compare the variant it returns. Both tables put ordinary values
 * beside nulls, overflows and malformed text, since each column type has its own answer to those.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GisDbfValue.h"

namespace curvista {
namespace {

// The result of GisEncodeDate is dereferenced unchecked, so pass dates that exist.
TGIS_Variant date(int y, int m, int d) {
  return TGIS_Variant::FromDateTime(*GisEncodeDate(y, m, d));
}

enum class Enc { C, N, F, L, D };

std::string encode(Enc kind, const TGIS_Variant& v, int width, int decimals) {
  // Prefilled with '#', so a byte the encoder leaves unwritten shows up in the comparison instead
  // of passing for a blank.
  std::string out(static_cast<size_t>(width), '#');
  std::span<char> span(out.data(), out.size());
  switch (kind) {
    case Enc::C:
      GisEncodeDbfString(v, span);
      break;
    case Enc::N:
      // Decimals matter to this encoder alone; the other cases of the table pass 0.
      GisEncodeDbfNumber(v, decimals, span);
      break;
    case Enc::F:
      GisEncodeDbfFloat(v, span);
      break;
    case Enc::L:
      GisEncodeDbfBoolean(v, span);
      break;
    case Enc::D:
      GisEncodeDbfDate(v, span);
      break;
  }
  return out;
}

TEST(GisDbfValue, EncodesEachColumnTypeIntoExactlyItsWidth) {
  struct Case {
    const char* name;
    Enc kind;
    TGIS_Variant value;
    int width;
    int decimals;
    std::string expected;
  };
  // A number too long for its column becomes the largest one that fits: 123.456 with 2 decimals
  // needs six characters, so width 5 gets 99.99, and a minus sign costs one digit, giving -9.99.
  // An integer is written without decimals, so -1234 still fits there. Null and unassigned values
  // give blanks, but unusable text gives 0 or 19000101. In F the sign takes one of the 14
  // decimals, and an exponent of 150 is capped at 99.
  const std::vector<Case> cases = {
      {"C padded", Enc::C, TGIS_Variant("abc"), 5, 0, "abc  "},
      {"C cut", Enc::C, TGIS_Variant("abcdef"), 3, 0, "abc"},
      {"C bytes kept", Enc::C, TGIS_Variant("\xA3\xF3\x64\xBC"), 4, 0, "\xA3\xF3\x64\xBC"},
      {"C null", Enc::C, TGIS_Variant::Null(), 3, 0, "   "},
      {"N fits", Enc::N, TGIS_Variant(12.3), 5, 2, "12.30"},
      {"N too long", Enc::N, TGIS_Variant(123.456), 5, 2, "99.99"},
      {"N negative too long", Enc::N, TGIS_Variant(-1234.0), 5, 2, "-9.99"},
      {"N integer fits", Enc::N, TGIS_Variant(int32_t{-1234}), 5, 2, "-1234"},
      {"N integer right-aligned", Enc::N, TGIS_Variant(int32_t{7}), 4, 0, "   7"},
      {"N 64-bit", Enc::N, TGIS_Variant(int64_t{123456789012}), 12, 0, "123456789012"},
      {"N rounds", Enc::N, TGIS_Variant(2.675e3), 10, 1, "    2675.0"},
      {"N no decimals overflow", Enc::N, TGIS_Variant(int32_t{123456}), 4, 0, "9999"},
      {"N huge float overflows, not 0", Enc::N, TGIS_Variant(1e12), 10, 0, "9999999999"},
      {"N text", Enc::N, TGIS_Variant("12,5"), 6, 2, " 12.50"},
      {"N not a number", Enc::N, TGIS_Variant("abc"), 4, 0, "   0"},
      {"N null", Enc::N, TGIS_Variant::Null(), 10, 2, "          "},
      {"N unassigned", Enc::N, TGIS_Variant(), 10, 2, "          "},
      {"F", Enc::F, TGIS_Variant(1234.5), 20, 0, "1.23450000000000E+03"},
      {"F negative", Enc::F, TGIS_Variant(-0.001), 20, 0, "-1.0000000000000E-03"},
      {"F zero", Enc::F, TGIS_Variant(0.0), 20, 0, "0.00000000000000E+00"},
      {"F big exponent", Enc::F, TGIS_Variant(1e150), 20, 0, "1.00000000000000E+99"},
      {"F rounding carries", Enc::F, TGIS_Variant(9.999999999999999), 20, 0,
       "1.00000000000000E+01"},
      {"F integer", Enc::F, TGIS_Variant(int32_t{-42}), 20, 0, "-4.2000000000000E+01"},
      {"F unassigned", Enc::F, TGIS_Variant(), 20, 0, std::string(20, ' ')},
      {"L true", Enc::L, TGIS_Variant(true), 1, 0, "Y"},
      {"L false", Enc::L, TGIS_Variant(false), 1, 0, "N"},
      {"L unassigned", Enc::L, TGIS_Variant(), 1, 0, " "},
      {"D", Enc::D, date(2011, 9, 21), 8, 0, "20110921"},
      {"D null", Enc::D, TGIS_Variant::Null(), 8, 0, "        "},
      {"D unassigned", Enc::D, TGIS_Variant(), 8, 0, "        "},
      {"D not a date", Enc::D, TGIS_Variant("someday"), 8, 0, "19000101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.kind, c.value, c.width, c.decimals), c.expected);
  }
}

TEST(GisDbfValue, DecodesEachColumnType) {
  struct Case {
    const char* name;
    FieldType type;
    std::string raw;
    int decimals;
    TGIS_Variant expected;
  };
  // With 0 decimals a number is read as an integer: 12 is expected as 32-bit, 123456789012 as
  // 64-bit because it exceeds 2147483647. Text that is no such integer (12.5) or overflows 64 bits
  // gives 0, whereas blanks and asterisks give null. A date must exist in the calendar, so
  // 20110231 is null too.
  const std::vector<Case> cases = {
      {"N small int", FieldType::Number, "  12", 0, TGIS_Variant(int32_t{12})},
      {"N wide int", FieldType::Number, "123456789012", 0, TGIS_Variant(int64_t{123456789012})},
      {"N decimals dot", FieldType::Number, " 1234.50", 2, TGIS_Variant(1234.5)},
      {"N decimals comma", FieldType::Number, " 1234,50", 2, TGIS_Variant(1234.5)},
      {"N asterisks", FieldType::Number, "********", 2, TGIS_Variant::Null()},
      {"N blanks", FieldType::Number, "        ", 2, TGIS_Variant::Null()},
      {"N fraction in integer column", FieldType::Number, "12.5", 0, TGIS_Variant(int32_t{0})},
      {"N overflowing int", FieldType::Number, "99999999999999999999", 0, TGIS_Variant(int64_t{0})},
      {"F", FieldType::Float, "1.23450000000000E+03", 0, TGIS_Variant(1234.5)},
      {"F blank", FieldType::Float, "    ", 0, TGIS_Variant::Null()},
      {"L T", FieldType::Boolean, "T", 0, TGIS_Variant(true)},
      {"L n", FieldType::Boolean, "n", 0, TGIS_Variant(false)},
      {"L ?", FieldType::Boolean, "?", 0, TGIS_Variant::Null()},
      {"D", FieldType::Date, "20110921", 0, date(2011, 9, 21)},
      {"D blanks", FieldType::Date, "        ", 0, TGIS_Variant::Null()},
      {"D garbage", FieldType::Date, "2011x921", 0, TGIS_Variant::Null()},
      {"D no such day", FieldType::Date, "20110231", 0, TGIS_Variant::Null()},
      {"C trailing blanks go", FieldType::String, "abc   ", 0, TGIS_Variant("abc")},
      {"C leading blanks stay", FieldType::String, "  ab", 0, TGIS_Variant("  ab")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The span views the string held in the table, which outlives the call.
    const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(c.raw.data()),
                                       c.raw.size());
    EXPECT_EQ(GisDecodeDbfValue(c.type, raw, static_cast<int32_t>(c.raw.size()), c.decimals),
              c.expected);
  }
  // Digits followed by letters in a float column must throw, unlike a blank field, which decodes
  // to null.
  const std::string bad = "12abc";
  EXPECT_ANY_THROW(GisDecodeDbfValue(
      FieldType::Float, {reinterpret_cast<const uint8_t*>(bad.data()), bad.size()}, 5, 0));
}

}  // namespace
}  // namespace curvista
