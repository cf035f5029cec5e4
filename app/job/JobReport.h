#pragma once
// The report of a run: one row per input feature whose result is not the
// plain smoothing of it (rings or lines mended, stretches smoothed again)
// or that the output lacks (rings that bound nothing, a part over the
// vertex limit, a record without points), so that the user can find and
// check each of them. Both jobs fill it from the procedures' per-shape
// event; the rows are written as CSV here, other formats through the GDAL
// module. Owns its rows (the input's geometry of each, when kept).

#include <cstdint>
#include <string>
#include <vector>

#include "GisTypes.h"
#include "PolygonRepairResult.h"
#include "TGIS_Shape.h"

namespace curvista {

// What was done to one feature; a row may hold several.
enum JobReportAction : uint32_t {
  JobReportLoopCut = 1u << 0,         // a ring's loop cut off
  JobReportHoleOutside = 1u << 1,     // a hole left outside its outer ring, dropped
  JobReportRingsRebuilt = 1u << 2,    // rings that met rebuilt together
  JobReportKeptAsInput = 1u << 3,     // broken rings the repair could not settle: the input's
  JobReportLineMended = 1u << 4,      // a line's loop cut, or the line smoothed with fewer passes
  JobReportArcSteppedBack = 1u << 5,  // a shared stretch smoothed again for a crossing
  JobReportVertexLimit = 1u << 6,     // a part over the vertex limit: the run stopped there
  JobReportRingsLeftOut = 1u << 7,    // rings that bound nothing left out
  JobReportNoGeometry = 1u << 8,      // nothing to smooth: no output shape
  JobReportHeldToBound = 1u << 9,     // stretches given fewer passes to keep the deviation bound
  JobReportBoundUnmet = 1u << 10,     // further than the bound all the same (mending moved it)
};

struct JobReportRow {
  int64_t Feature = 0;    // the shapefile's record number, or the GDAL source's feature id
  uint32_t Actions = 0;   // JobReportAction bits
  int32_t Parts = 0;      // rings or line parts changed or left out
  int32_t Held = 0;       // stretches held to the deviation bound
  double AreaChange = 0;  // percent of the input's area, polygons only (NaN: not measured)
  double Deviation = 0;   // Hausdorff distance of result from input (NaN: no result)
  // The input's parts, one after another (kept only when asked).
  std::vector<GeoPoint> Points;
  std::vector<int32_t> PartEnds;  // exclusive ends in Points
};

class JobReport {
 public:
  // keepGeometry: rows carry the input's parts, for a report format that
  // holds geometry.
  explicit JobReport(bool keepGeometry) : keepGeometry_(keepGeometry) {}
  // The run's kind, which the job tells once it knows it.
  void SetPolygons(bool polygons) { polygons_ = polygons; }

  // Whether a finished shape gets a row: its result is not the plain
  // smoothing (an input already invalid is left as smoothed, so it is), or
  // there is none. Measuring costs, so the jobs ask first and read the input
  // shape again only then.
  static bool Wants(const TGIS_Shape* result, const PolygonRepairResult& repair) {
    return result == nullptr || repair.RingsRepaired > 0 || repair.LinesRepaired > 0 ||
           repair.RingsDropped > 0 || repair.ArcsSteppedBack > 0 || repair.StretchesHeld > 0 ||
           repair.BoundUnmet;
  }
  // A row for a finished input shape that Wants one; input may be null when
  // the record held no shape.
  void Add(int64_t feature, const TGIS_Shape* input, const TGIS_Shape* result,
           const PolygonRepairResult& repair);
  // The row of the shape that stopped the run at the vertex limit.
  void AddVertexLimit(int64_t feature, const TGIS_Shape* input);

  bool Polygons() const { return polygons_; }
  const std::vector<JobReportRow>& Rows() const { return rows_; }

 private:
  void keepGeometry(JobReportRow& row, const TGIS_Shape* input) const;

  bool polygons_ = false;
  bool keepGeometry_;
  std::vector<JobReportRow> rows_;
};

// The report's columns, in the order every writer uses.
inline constexpr const char* JobReportColumns[] = {
    "obiekt", "naprawa", "czesci", "przytrzymane", "zmiana_pola_proc", "odchylenie"};

// "pętla pierścienia wycięta; pierścienie przebudowane", in the order of the
// bits.
std::string JobReportActionText(uint32_t actions);
// A number as the report writes it (%.15g), empty for NaN.
std::string JobReportNumber(double value);

// One CSV field: quoted when it holds a comma, a quote or a line end,
// quotes doubled inside.
std::string JobReportCsvField(const std::string& text);
// The whole CSV file: a header line and one line per row, comma separated,
// UTF-8, each text field quoted where it holds a comma, quote or line end.
std::string JobReportCsv(const JobReport& report);

// True for a report path the program writes itself (".csv", any case);
// other extensions are GDAL formats.
bool JobReportIsCsv(const std::string& path);

// Refuses a report path before the run writes anything: a folder, one of
// `inputFiles` or `outputFiles` (JobRefuseInputOverlap), or a name already
// taken (a link included) without `overwrite`.
void JobCheckReportPath(const std::string& path, bool overwrite,
                        const std::vector<std::string>& inputFiles,
                        const std::vector<std::string>& outputFiles);

// Writes the report's bytes at `path`: as a new file (O_EXCL|O_NOFOLLOW)
// without `overwrite`, else through one replacement of what is there, under
// the report's own lock. A failed write leaves nothing of its own behind.
void JobWriteReportFile(const std::string& path, const std::string& bytes, bool overwrite);

// The summary's line naming the report.
std::string JobReportSummaryLine(const std::string& path, int64_t rows);

}  // namespace curvista
