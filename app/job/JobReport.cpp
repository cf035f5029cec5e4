/*
 * Gathers a row for each feature handed to it, formats the rows as CSV text and puts finished
 * bytes on disk. Rows are measured as they are added, so SetPolygons has to come before the first
 * Add, or polygon rows get no area change. The CSV step then reads the rows without changing them.
 * Checking the path and writing the file work on plain strings and know nothing of rows, so the
 * check can run before any row exists.
 */
#include "JobReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Deviation.h"
#include "EGIS_Exception.h"
#include "GisFileSet.h"
#include "GisFileSetLock.h"
#include "GisFileSystem.h"
#include "GisSetReplacement.h"
#include "JobInputOverlap.h"

namespace curvista {

namespace {

// JobReportNumber turns this into an empty field, which keeps an unmeasured value apart from a
// measured 0.
constexpr double notMeasured = std::numeric_limits<double>::quiet_NaN();

// The area a shapefile polygon covers: outer rings run clockwise, holes the
// other way, so the rings' signed areas add up to it. Taken whole as
// positive, for a source whose rings all run the other way.
double shapeArea(const TGIS_Shape& shape) {
  // Twice the signed area, by the shoelace sum. A clockwise 10 by 10 square gives -200 and a 2 by
  // 2 hole in it +8, so the result is 192 / 2 = 96.
  double twice = 0.0;
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    const int32_t n = shape.GetPartSize(part);
    // No edge is added from the last point to the first, so a ring must repeat its first point to
    // be measured right.
    for (int32_t i = 0; i + 1 < n; ++i) {
      const GeoPoint a = shape.GetPoint(part, i);
      const GeoPoint b = shape.GetPoint(part, i + 1);
      twice += a.X * b.Y - b.X * a.Y;
    }
  }
  return std::fabs(twice) / 2.0;
}

struct ActionName {
  JobReportAction Action;
  const char* Text;
};

// The order here is the order of the texts in a row, and a bit without an entry would be left out
// silently.
constexpr ActionName actionNames[] = {
    {JobReportLoopCut, "wycięta pętla pierścienia"},
    {JobReportHoleOutside, "usunięta dziura poza pierścieniem zewnętrznym"},
    {JobReportRingsRebuilt, "przebudowane pierścienie"},
    {JobReportKeptAsInput, "pierścienie jak w wejściu (naprawa niemożliwa)"},
    {JobReportLineMended, "naprawiona linia (wycięta pętla lub mniej przejść)"},
    {JobReportArcSteppedBack, "wspólny odcinek wygładzony ponownie z powodu przecięcia"},
    {JobReportVertexLimit, "część ponad limit węzłów (przerwano)"},
    {JobReportRingsLeftOut, "pominięte pierścienie bez powierzchni"},
    {JobReportNoGeometry, "pominięty obiekt bez geometrii"},
    {JobReportHeldToBound, "odcinki przytrzymane przy granicy odchylenia"},
    {JobReportBoundUnmet, "odchylenie ponad granicę mimo przytrzymania"},
};

}  // namespace

std::string JobReportCsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

namespace {

[[noreturn]] void writeFailed(const std::string& path, int err) {
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, path, err, std::strerror(err));
}

void writeAll(int fd, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing is reported as a full disk, since repeating it could loop
    // forever.
    if (n <= 0) writeFailed(path, n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) writeFailed(path, errno);
}

}  // namespace

void JobReport::keepGeometry(JobReportRow& row, const TGIS_Shape* input) const {
  if (!keepGeometry_ || input == nullptr) return;
  for (int32_t part = 0; part < input->GetNumParts(); ++part) {
    for (int32_t i = 0; i < input->GetPartSize(part); ++i)
      row.Points.push_back(input->GetPoint(part, i));
    // Parts of 4 and 3 points give ends 4 and 7; an empty part repeats the previous end, so part
    // numbers still match.
    row.PartEnds.push_back(static_cast<int32_t>(row.Points.size()));
  }
}

void JobReport::Add(int64_t feature, const TGIS_Shape* input, const TGIS_Shape* result,
                    const PolygonRepairResult& repair) {
  JobReportRow row;
  row.Feature = feature;
  if (repair.RingLoopsCut > 0) row.Actions |= JobReportLoopCut;
  if (repair.HoleOutside) row.Actions |= JobReportHoleOutside;
  if (repair.RingsRebuilt > 0) row.Actions |= JobReportRingsRebuilt;
  if (repair.Unrepaired) row.Actions |= JobReportKeptAsInput;
  if (repair.LinesRepaired > 0) row.Actions |= JobReportLineMended;
  if (repair.ArcsSteppedBack > 0) row.Actions |= JobReportArcSteppedBack;
  if (repair.RingsDropped > 0) row.Actions |= JobReportRingsLeftOut;
  if (repair.StretchesHeld > 0) row.Actions |= JobReportHeldToBound;
  if (repair.BoundUnmet) row.Actions |= JobReportBoundUnmet;
  row.Held = repair.StretchesHeld;
  const bool hasPoints = input != nullptr && input->GetNumPoints() > 0;
  if (result == nullptr && !hasPoints) row.Actions |= JobReportNoGeometry;
  row.Parts = repair.RingsRepaired + repair.LinesRepaired + repair.RingsDropped;
  row.Deviation = result != nullptr && hasPoints ? ShapeDeviation(*input, *result) : notMeasured;
  row.AreaChange = notMeasured;
  if (polygons_ && hasPoints) {
    const double before = shapeArea(*input);
    const double after = result != nullptr ? shapeArea(*result) : 0.0;
    // Going from 200 to 190 gives -5, and a missing result gives -100. An input of zero area stays
    // unmeasured, which avoids dividing by zero.
    if (before > 0.0) row.AreaChange = (after - before) / before * 100.0;
  }
  keepGeometry(row, input);
  rows_.push_back(std::move(row));
}

void JobReport::AddVertexLimit(int64_t feature, const TGIS_Shape* input) {
  JobReportRow row;
  row.Feature = feature;
  row.Actions = JobReportVertexLimit;
  row.Parts = input != nullptr ? input->GetNumParts() : 0;
  row.Deviation = notMeasured;
  row.AreaChange = polygons_ ? -100.0 : notMeasured;
  keepGeometry(row, input);
  rows_.push_back(std::move(row));
}

std::string JobReportActionText(uint32_t actions) {
  std::string text;
  for (const ActionName& name : actionNames) {
    if ((actions & name.Action) == 0) continue;
    if (!text.empty()) text += "; ";
    text += name.Text;
  }
  return text;
}

std::string JobReportNumber(double value) {
  if (std::isnan(value)) return {};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::string JobReportCsv(const JobReport& report) {
  std::string csv;
  for (const char* column : JobReportColumns) {
    if (!csv.empty()) csv += ',';
    csv += column;
  }
  csv += "\r\n";
  for (const JobReportRow& row : report.Rows()) {
    // Fields follow the order of JobReportColumns, so the two have to change together. A record
    // without geometry ends in two empty fields, as in 12,pominięty obiekt bez geometrii,0,0,,
    // where both measures are missing.
    csv += std::to_string(row.Feature);
    csv += ',' + JobReportCsvField(JobReportActionText(row.Actions));
    csv += ',' + std::to_string(row.Parts);
    csv += ',' + std::to_string(row.Held);
    csv += ',' + JobReportNumber(row.AreaChange);
    csv += ',' + JobReportNumber(row.Deviation);
    csv += "\r\n";
  }
  return csv;
}

bool JobReportIsCsv(const std::string& path) {
  const std::string ext = GisExtractFileExt(GisFileNamePart(path));
  // Setting bit 0x20 lowers an ASCII capital, so 'C' (0x43) becomes 'c' (0x63). The size of 4
  // counts the dot and is tested first, which keeps the indexes in range.
  return ext.size() == 4 && (ext[1] | 0x20) == 'c' && (ext[2] | 0x20) == 's' &&
         (ext[3] | 0x20) == 'v';
}

void JobCheckReportPath(const std::string& path, bool overwrite,
                        const std::vector<std::string>& inputFiles,
                        const std::vector<std::string>& outputFiles) {
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still counts as taken.
  const bool taken = ::lstat(path.c_str(), &st) == 0;
  if (path.empty() || path.back() == '/' || (taken && S_ISDIR(st.st_mode)))
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, path, EISDIR,
                         "plik raportu jest katalogiem; podaj nazwę pliku");
  // A shapefile report is a set: a sidecar alone is taken as well.
  const std::string ext = GisExtractFileExt(GisFileNamePart(path));
  const bool shapefile =
      ext.size() == 4 && (ext[1] | 0x20) == 's' && (ext[2] | 0x20) == 'h' && (ext[3] | 0x20) == 'p';
  // The report would be written over what the run reads or writes.
  std::vector<std::string> others = inputFiles;
  others.insert(others.end(), outputFiles.begin(), outputFiles.end());
  std::vector<std::string> written{path};
  if (shapefile)
    for (GisSetMember member : GisSetMembers) written.push_back(GisFileSet(path).Name(member));
  // Runs before the overwrite test and without regard to it, so even with the flag a report path
  // that matches an input or output file is refused.
  JobRefuseInputOverlap(written, {}, others);
  if ((taken || (shapefile && GisFileSet(path).AnyMemberExists())) && !overwrite)
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, path, EEXIST,
                         "plik raportu już istnieje; użyj --overwrite, aby go zastąpić");
}

void JobWriteReportFile(const std::string& path, const std::string& bytes, bool overwrite) {
  if (!overwrite) {
    // Never through a name that is taken meanwhile, a link included.
    GisNewFile file = GisCreateNewFile(path);
    // Creation stays outside the try: when the name is already taken and creating fails, the
    // cleanup below must not delete a file this call did not make.
    try {
      writeAll(file.Fd(), bytes, path);
    } catch (...) {
      GisDeleteFile(path);
      throw;
    }
    const int fd = file.Take();
    if (::close(fd) != 0) {
      // Saved first, because deleting the file may change errno.
      const int err = errno;
      GisDeleteFile(path);
      writeFailed(path, err);
    }
    return;
  }
  // The report is a set of one file: the previous one (or a link in its
  // place, which moves aside whole) is replaced by a new file, never
  // written through.
  const GisFileSet set(GisAbsolutePath(path));
  // Declared before the replacement, so the lock outlives it and is still held while the backups
  // are removed.
  const GisFileSetLock lock(set);
  {
    GisSetReplacement replacement(set);
    replacement.CreateWith(GisSetMember::Main, bytes);
    replacement.Commit();
  }
  // Reached only when Commit did not throw, so after a failed one the backups are not removed
  // here.
  set.RemoveBackups();
}

std::string JobReportSummaryLine(const std::string& path, int64_t rows) {
  return "raport: " + path + ", wiersze: " + std::to_string(rows);
}

}  // namespace curvista
