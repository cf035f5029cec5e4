#include "OgrViewSource.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <stdexcept>

#include "EGIS_Exception.h"
#include "OgrRules.h"
#include "OgrSourceLayer.h"

namespace curvista {

namespace {

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

// GDAL's messages go into the error the caller shows, not onto a terminal
// the window's user never sees.
class QuietErrors {
 public:
  QuietErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~QuietErrors() { CPLPopErrorHandler(); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
};

DatasetPtr openSource(const std::string& source) {
  OgrRefuseSpecialSource(source);
  GDALAllRegister();
  CPLErrorReset();
  DatasetPtr dataset(static_cast<GDALDataset*>(
      GDALOpenEx(source.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr,
                 nullptr, nullptr)));
  if (!dataset) {
    const char* cause = CPLGetLastErrorMsg();
    throw std::runtime_error(source + ": " +
                             (cause != nullptr && *cause != '\0'
                                  ? std::string(cause)
                                  : std::string("GDAL nie podał przyczyny")));
  }
  return dataset;
}

// The layer's kind, from its declared type or, for a layer of any type,
// from its first line or polygon; -1 when it holds neither.
int kindOf(OGRLayer& layer, const std::string& source) {
  const OGRwkbGeometryType type = layer.GetGeomType();
  const int declared = OgrKindOf(static_cast<int>(type));
  if (declared >= 0) return declared;
  if (wkbFlatten(type) != wkbUnknown && wkbFlatten(type) != wkbGeometryCollection) return -1;
  OgrSourceLayer probe(layer, source, -1, false, false, false);
  return probe.Kind();
}

}  // namespace

std::vector<OgrViewLayer> OgrListViewLayers(const std::string& source) {
  const QuietErrors quiet;
  DatasetPtr dataset = openSource(source);
  std::vector<OgrViewLayer> layers;
  for (OGRLayer* layer : dataset->GetLayers()) {
    const int kind = kindOf(*layer, source);
    if (kind < 0) continue;
    const OGRwkbGeometryType type = layer->GetGeomType();
    layers.push_back(
        OgrViewLayer{layer->GetName(), kind, OGR_GT_HasZ(type) != 0 || OGR_GT_HasM(type) != 0});
  }
  return layers;
}

bool OgrReadViewLayer(const std::string& source, const std::string& layerName,
                      const std::function<void(int kind, int32_t features)>& begin,
                      const std::function<void(int32_t uid, const TGIS_Shape& shape)>& shape,
                      const std::atomic<bool>& stop) {
  const QuietErrors quiet;
  DatasetPtr dataset = openSource(source);
  OGRLayer* layer = layerName.empty() ? nullptr : dataset->GetLayerByName(layerName.c_str());
  // A written output of one layer is read back whatever name its format
  // gives the layer on reading (some take the file's).
  if (layer == nullptr && dataset->GetLayerCount() == 1) layer = dataset->GetLayer(0);
  if (layer == nullptr)
    throw std::runtime_error("źródło " + source + " nie ma warstwy " + layerName);
  const int kind = kindOf(*layer, source);
  if (kind < 0) throw EGIS_Exception(GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE, layerName);
  OgrSourceLayer input(*layer, source, kind, false, false, false);
  const int32_t count = input.GetLastUid();
  begin(kind, count);
  for (int32_t uid = 1; uid <= count; ++uid) {
    if (stop.load(std::memory_order_relaxed)) return false;
    if (const TGIS_Shape* read = input.GetShape(uid)) shape(uid, *read);
    // What the job's writer would take of the feature is not needed here.
    input.Take(uid);
  }
  input.CheckEnd();
  return true;
}

}  // namespace curvista
