// Runs the whole smoothing job, as the command line does, on an arbitrary
// .shp/.shx/.dbf set and checks what the job promises its users:
//   - the input files are unchanged, whatever happens;
//   - the output is either absent or a complete set (.shp, .shx, .dbf) that
//     GDAL reads without an error, holding one feature per input shape of
//     the job's kind that has points, each with a geometry of that kind;
//   - every record that gave no feature is counted in the job's skipped
//     figure, which the command line reports;
//   - no file outside the output's own set appears.
// A damaged input may end the job only with the errors the command line
// reports (EGIS_Exception and the job's own std::runtime_error texts); a
// logic_error, bad_alloc or length_error escaping means a count or index was
// trusted, and escapes to the fuzzer as a fault.
// Input: one flag byte (bit 0: no .shx, bit 1: no .dbf, bit 2: two threads,
// bits 3-4: degree 1 + value % 3, bit 5: keep attributes), then the .shp and
// .shx as length-prefixed chunks and the .dbf as the rest.
#include <gdal.h>
#include <ogr_api.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "EGIS_Exception.h"
#include "FakeJobHost.h"
#include "FuzzFiles.h"
#include "SmoothedRing.h"
#include "SmoothingJob.h"
#include "TGIS_LayerSHP.h"
#include "TGIS_Viewer.h"

namespace {

using namespace curvista;

FuzzTempDir& tempDir() {
  static FuzzTempDir dir;
  return dir;
}

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "fuzz_job: %s\n", what.c_str());
  std::abort();
}

std::map<std::string, std::vector<uint8_t>> folderContent(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  return files;
}

// Shapes the output must hold one feature each for: those of the job's kind
// with a point in one of their parts (a polygon: a ring the smoothing keeps,
// IsSmoothedRing; rings of fewer than two points have no neighbours to
// smooth with, and rings that bound nothing, A-B-A or A-B-B-A, are left
// out), read back through our own reader. Points no part refers to are no
// geometry (GDAL reads such a record as a feature without one).
int32_t shapesWithPoints(TGIS_LayerSHP& input, ShapeType kind) {
  int32_t count = 0;
  const int32_t last = input.GetLastUid();
  for (int32_t uid = 1; uid <= last; ++uid) {
    const TGIS_Shape* shape = input.GetShape(uid);
    if (!shape || shape->Type() != kind) continue;
    bool hasPoints = false;
    for (int32_t part = 0; part < shape->GetNumParts() && !hasPoints; ++part)
      hasPoints =
          kind == ShapeType::Polygon ? IsSmoothedRing(*shape, part) : shape->GetPartSize(part) >= 1;
    if (hasPoints) ++count;
  }
  return count;
}

std::string gdalErrors;

void CPL_STDCALL collectGdalError(CPLErr level, CPLErrorNum, const char* message) {
  if (level >= CE_Failure) gdalErrors += std::string(message ? message : "") + "\n";
}

// Reads the output through GDAL and returns the count of its features with
// a shape. A feature without geometry is a fault unless kept attributes
// allow it (a Null record keeps an input record without points in its
// place); such features are counted in nulls.
int32_t checkWithGdal(const std::string& path, ShapeType kind, int32_t expected, bool nullsAllowed,
                      int32_t& nulls) {
  nulls = 0;
  gdalErrors.clear();
  CPLPushErrorHandler(collectGdalError);
  const char* const drivers[] = {"ESRI Shapefile", nullptr};
  GDALDatasetH dataset =
      GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
  if (!dataset) {
    CPLPopErrorHandler();
    fault("GDAL cannot open the output: " + gdalErrors);
  }
  std::string problem;
  OGRLayerH layer =
      GDALDatasetGetLayerCount(dataset) == 1 ? GDALDatasetGetLayer(dataset, 0) : nullptr;
  int32_t features = 0;
  if (!layer) {
    problem = "the output is not one layer";
  } else {
    OGR_L_ResetReading(layer);
    const int fields = OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer));
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
      ++features;
      OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
      const OGRwkbGeometryType type =
          geometry ? wkbFlatten(OGR_G_GetGeometryType(geometry)) : wkbNone;
      const bool kindMatches = kind == ShapeType::Arc
                                   ? (type == wkbLineString || type == wkbMultiLineString)
                                   : (type == wkbPolygon || type == wkbMultiPolygon);
      if (!geometry && nullsAllowed)
        ++nulls;
      else if (!geometry || OGR_G_IsEmpty(geometry) || !kindMatches)
        problem = "feature " + std::to_string(features) + " has no geometry of the layer's kind";
      for (int i = 0; i < fields; ++i) (void)OGR_F_GetFieldAsString(feature, i);
      OGR_F_Destroy(feature);
    }
  }
  GDALClose(dataset);
  CPLPopErrorHandler();
  if (!problem.empty()) fault(problem);
  if (!gdalErrors.empty()) fault("GDAL reports: " + gdalErrors);
  // Negative when the job stopped at the vertex limit: earlier shapes only.
  if (expected >= 0 && features - nulls != expected)
    fault("the output holds " + std::to_string(features - nulls) + " features with a shape for " +
          std::to_string(expected) + " input shapes with points");
  return features - nulls;
}

// Records of a table marked deleted ('*'): kept attributes carry the
// input's mark, and GDAL, like every dBASE reader, hides such records.
int32_t deletedRecords(const std::string& dbfPath) {
  const std::vector<uint8_t> table = ReadWholeFile(dbfPath);
  if (table.size() < 12) return 0;
  const size_t records =
      size_t{table[4]} | size_t{table[5]} << 8 | size_t{table[6]} << 16 | size_t{table[7]} << 24;
  const size_t headerBytes = size_t{table[8]} | size_t{table[9]} << 8;
  const size_t recordBytes = size_t{table[10]} | size_t{table[11]} << 8;
  int32_t deleted = 0;
  for (size_t i = 0; recordBytes > 0 && i < records; ++i) {
    const size_t at = headerBytes + i * recordBytes;
    if (at >= table.size()) break;
    if (table[at] == '*') ++deleted;
  }
  return deleted;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GDALAllRegister();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const auto chunks = SplitFuzzChunks(std::span<const uint8_t>(data + 1, size - 1), 3);
  const FuzzTempDir& dir = tempDir();
  dir.Clear();
  const std::string base = dir.Path() + "/in";
  WriteWholeFile(base + ".shp", chunks[0]);
  if (!(flags & 1)) WriteWholeFile(base + ".shx", chunks[1]);
  if (!(flags & 2)) WriteWholeFile(base + ".dbf", chunks[2]);
  const auto before = folderContent(dir.Path());

  const std::string output = JobProposeOutput(base + ".shp");
  const std::set<std::string> outputSet = {"in_.shp", "in_.shx", "in_.dbf", "in_.shp.fld"};

  bool saved = false;
  bool keepAttributes = false;
  SmoothingJobResult result;
  ShapeType kind = ShapeType::Unknown;
  int32_t expected = -1;
  {
    auto input = std::make_unique<TGIS_LayerSHP>();
    try {
      input->SetName(JobFileNamePart(base + ".shp"));
      input->SetPath(base + ".shp");
      input->Open();
    } catch (const EGIS_Exception&) {
      input.reset();
    }
    SmoothingJob job;
    keepAttributes = (flags & 32) != 0;
    if (input) {
      job.SetInput(base + ".shp", input.get());
      job.OutputPath = output;
      job.Threads = (flags & 4) ? 2 : 1;
      job.SmoothingDegree = 1 + ((flags >> 3) & 3) % 3;
      job.KeepAttributes = keepAttributes;
    }
    // The command line refuses a layer of another kind before the job.
    if (input && job.LayerKind != SmoothingJob::KindNone) {
      kind = job.LayerKind == SmoothingJob::KindLines ? ShapeType::Arc : ShapeType::Polygon;
      // A flag that stays clear: the kernel never calls in, as with the
      // command line's host while no signal came.
      const std::atomic<bool> nothingPending{false};
      FakeJobHost host(&nothingPending);
      try {
        result = job.Run(host);
        saved = true;
      } catch (const EGIS_Exception&) {
      } catch (const std::runtime_error&) {
      }
      if (saved && !result.StoppedAtLimit) {
        // A job that saved has read every record, so this reads them too.
        try {
          expected = shapesWithPoints(*input, kind);
        } catch (const EGIS_Exception& e) {
          fault(std::string("the job saved an input our reader then refuses: ") + e.what());
        }
      }
    }
  }

  const auto after = folderContent(dir.Path());
  for (const auto& [name, bytes] : before) {
    const auto found = after.find(name);
    if (found == after.end() || found->second != bytes) fault("input file changed: " + name);
  }
  bool anyOutput = false;
  for (const auto& [name, bytes] : after) {
    if (before.count(name)) continue;
    if (!outputSet.count(name)) fault("file outside the output set: " + name);
    anyOutput = true;
  }
  if (!saved) {
    if (anyOutput) fault("a failed job left output files");
    return 0;
  }
  for (const char* ext : {".shp", ".shx", ".dbf"})
    if (!after.count("in_" + std::string(ext))) fault(std::string("output without its ") + ext);
  const int32_t deleted = deletedRecords(dir.Path() + "/in_.dbf");
  int32_t nulls = 0;
  const int32_t features =
      checkWithGdal(output, kind, expected >= 0 ? expected - deleted : expected, keepAttributes,
                    nulls) +
      deleted;
  // Whatever gave no shape is counted as skipped, so the user is told; the
  // Null records kept in its place are among those.
  if (features != result.ShapesWritten ||
      result.ShapesWritten + result.ShapesSkippedEmpty != result.ShapesRead ||
      nulls > result.ShapesSkippedEmpty)
    fault("of " + std::to_string(result.ShapesRead) + " records " +
          std::to_string(result.ShapesWritten) + " written (" + std::to_string(features) +
          " features) and " + std::to_string(result.ShapesSkippedEmpty) + " skipped");
  return 0;
}
