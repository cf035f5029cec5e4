#include "OgrReportWriter.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "EGIS_Exception.h"
#include "GisFileSet.h"
#include "GisFileSetLock.h"
#include "GisFileSystem.h"
#include "OgrGeometry.h"
#include "OgrJob.h"
#include "OgrOutputFiles.h"
#include "OgrSourceLayer.h"
#include "TGIS_ShapeBuilder.h"

namespace curvista {

namespace {

[[noreturn]] void failed(const std::string& path, const std::string& why, int err = 0) {
  const char* cause = CPLGetLastErrorMsg();
  std::string detail = why;
  if (cause != nullptr && *cause != '\0') detail += std::string(": ") + cause;
  throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, path, err, detail);
}

// The staged files take their names beside the report as new names: a name
// taken meanwhile (a link included) fails the whole write, with the names
// already made undone.
void linkAsNew(const OgrStagingFolder& staging, const GisFileSet& set) {
  std::vector<std::string> made;
  for (const std::string& entry : staging.Entries()) {
    const std::string target = set.Beside(entry);
    if (::link((staging.Path() + "/" + entry).c_str(), target.c_str()) != 0) {
      const int err = errno;
      for (const std::string& name : made) ::unlink(name.c_str());
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, target, err, std::strerror(err));
    }
    made.push_back(target);
  }
  for (const std::string& name : made) {
    if (GisSyncFile(name) != 0) {
      const int err = errno;
      for (const std::string& undo : made) ::unlink(undo.c_str());
      throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, name, err, std::strerror(err));
    }
  }
  GisSyncFolderOf(set.MainName());
}

// A polygon's rings as a shapefile holds them: each outer ring (clockwise)
// starts a polygon, each other ring is a hole of the first outer ring
// around its first point, else of the last one before it, as GDAL's
// shapefile reader assigns them. A ring that bounds nothing (A-B-A, which
// the run left out) stays a hole of the polygon it follows, as that reader
// keeps it: the report shows the input as it is.
std::unique_ptr<OGRGeometry> polygonOf(const TGIS_Shape& shape) {
  auto multi = std::make_unique<OGRMultiPolygon>();
  // Each hole with the number of polygons begun before it.
  std::vector<std::pair<std::unique_ptr<OGRLinearRing>, int>> holes;
  for (int32_t part = 0; part < shape.GetNumParts(); ++part) {
    auto ring = std::make_unique<OGRLinearRing>();
    double twice = 0.0;
    for (int32_t i = 0; i < shape.GetPartSize(part); ++i) {
      const GeoPoint p = shape.GetPoint(part, i);
      if (i > 0) {
        const GeoPoint q = shape.GetPoint(part, i - 1);
        twice += q.X * p.Y - p.X * q.Y;
      }
      ring->addPoint(p.X, p.Y);
    }
    if (twice < 0.0 || multi->getNumGeometries() == 0) {
      auto polygon = std::make_unique<OGRPolygon>();
      polygon->addRingDirectly(ring.release());
      multi->addGeometryDirectly(polygon.release());
    } else {
      holes.emplace_back(std::move(ring), multi->getNumGeometries());
    }
  }
  for (auto& [hole, before] : holes) {
    OGRPoint first;
    hole->getPoint(0, &first);
    OGRPolygon* owner = multi->getGeometryRef(before - 1);
    for (int g = 0; g < multi->getNumGeometries(); ++g) {
      OGRPolygon* candidate = multi->getGeometryRef(g);
      if (candidate->getExteriorRing()->isPointInRing(&first)) {
        owner = candidate;
        break;
      }
    }
    owner->addRingDirectly(hole.release());
  }
  return multi;
}

}  // namespace

void WriteOgrReport(const std::string& path, std::span<const JobReportRow> rows, bool polygons,
                    const OGRSpatialReference* srs, bool overwrite,
                    const std::vector<std::string>& guardFiles) {
  GDALAllRegister();
  std::string error;
  const std::string driverName = OgrOutputDriver(path, "", error);
  if (driverName.empty()) throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEWRITE, path, 0, error);
  const bool shapefile = driverName == "ESRI Shapefile";
  const GisFileSet set(GisAbsolutePath(path));
  const GisFileSetLock lock(set);
  OgrStagingFolder::RemoveLeftovers(set.MainName());
  OgrStagingFolder staging(set.MainName());
  const std::string staged = staging.Path() + "/" + GisFileNamePart(set.MainName());
  {
    CPLErrorReset();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName.c_str());
    std::unique_ptr<GDALDataset> dataset(
        driver->Create(staged.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset) failed(path, "nie można utworzyć pliku raportu");
    char** options = nullptr;
    if (shapefile) options = CSLSetNameValue(options, "ENCODING", "UTF-8");
    OGRSpatialReference* reference = srs != nullptr ? srs->Clone() : nullptr;
    OGRLayer* layer = dataset->CreateLayer(
        "raport", reference, polygons ? wkbMultiPolygon : wkbMultiLineString, options);
    if (reference != nullptr) reference->Release();
    CSLDestroy(options);
    if (layer == nullptr) failed(path, "nie można utworzyć warstwy raportu");
    constexpr OGRFieldType types[] = {OFTInteger64, OFTString, OFTInteger,
                                      OFTInteger,   OFTReal,   OFTReal};
    static_assert(std::size(types) == std::size(JobReportColumns), "a type for every column");
    for (std::size_t i = 0; i < std::size(JobReportColumns); ++i) {
      OGRFieldDefn field(JobReportColumns[i], types[i]);
      if (layer->CreateField(&field) != OGRERR_NONE)
        failed(path, std::string("pole ") + JobReportColumns[i]);
    }
    const bool transaction = dataset->StartTransaction() == OGRERR_NONE;
    TGIS_ShapeBuilder builder;
    const SmoothingKind kind = polygons ? SmoothingKind::Polygons : SmoothingKind::Lines;
    for (const JobReportRow& row : rows) {
      OGRFeature feature(layer->GetLayerDefn());
      feature.SetField(0, static_cast<GIntBig>(row.Feature));
      feature.SetField(1, JobReportActionText(row.Actions).c_str());
      feature.SetField(2, row.Parts);
      feature.SetField(3, row.Held);
      // Not measured: a null, as the CSV leaves the field empty.
      if (std::isnan(row.AreaChange))
        feature.SetFieldNull(4);
      else
        feature.SetField(4, row.AreaChange);
      if (std::isnan(row.Deviation))
        feature.SetFieldNull(5);
      else
        feature.SetField(5, row.Deviation);
      // The input's geometry as it was read; a record without points has
      // none.
      builder.Start(polygons ? ShapeType::Polygon : ShapeType::Arc);
      std::size_t start = 0;
      for (const int32_t end : row.PartEnds) {
        const auto stop = static_cast<std::size_t>(end);
        if (stop < start || stop > row.Points.size()) break;
        if (stop > start)
          builder.AddPart(std::span<const GeoPoint>(row.Points).subspan(start, stop - start));
        start = stop;
      }
      if (builder.PartCount() > 0) {
        const std::unique_ptr<TGIS_Shape> shape = builder.Build();
        std::unique_ptr<OGRGeometry> geometry =
            polygons ? polygonOf(*shape) : OgrFromShape(*shape, kind, true, {});
        if (geometry) feature.SetGeometryDirectly(geometry.release());
      }
      if (layer->CreateFeature(&feature) != OGRERR_NONE) failed(path, "zapis wiersza raportu");
    }
    if (transaction && dataset->CommitTransaction() != OGRERR_NONE) failed(path, "zapis raportu");
    CPLErrorReset();
    dataset.reset();
    if (OgrLastCallFailed()) failed(path, "zapis raportu");
  }
  OgrCheckStagedFiles(staging, set, shapefile, guardFiles);
  if (overwrite) {
    OgrReplaceOutput(staging, set, shapefile, guardFiles);
    set.RemoveBackups();
  } else {
    linkAsNew(staging, set);
  }
}

}  // namespace curvista
