// The report's own CSV writer: a field another program splits wrongly is
// quoted, and only such a field.

#include <gtest/gtest.h>

#include <string>

#include "JobReport.h"

namespace curvista {
namespace {

TEST(JobReport, CsvFieldsAreQuotedWhereASplitterWouldCutThem) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"wycięta pętla pierścienia", "wycięta pętla pierścienia"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"x\"", "\"say \"\"x\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"a; b", "a; b"},
  };
  for (const auto& c : cases) EXPECT_EQ(JobReportCsvField(c.text), c.field) << c.text;
}

TEST(JobReport, CsvExtensionInAnyCaseIsOurs) {
  EXPECT_TRUE(JobReportIsCsv("r.csv"));
  EXPECT_TRUE(JobReportIsCsv("dir.gpkg/R.CSV"));
  EXPECT_FALSE(JobReportIsCsv("r.gpkg"));
  EXPECT_FALSE(JobReportIsCsv("dir.csv/r"));
  EXPECT_FALSE(JobReportIsCsv("r.csvx"));
}

}  // namespace
}  // namespace curvista
