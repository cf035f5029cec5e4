/*
 * Loads the GDAL module once per process and turns C++ calls into plain C calls through the
 * module's function table. Load finds the file with Path, checks that the table matches this
 * program and hands out one shared OgrModule. Its methods lend the module pointers into the
 * caller's strings, vectors and flags for the length of one call, and get texts, progress and
 * shapes back through callbacks that carry a context pointer. Statuses and error texts become
 * exceptions only after the module has returned, except in OutputDriver, which reports through its
 * error argument.
 */
#include "OgrModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "OgrModule.h"
#include "SmoothingStopped.h"
#include "TGIS_Shape.h"
#include "TGIS_ShapeBuilder.h"

namespace curvista {

namespace fs = std::filesystem;

namespace {

// Copies the text, since the pointer is valid only during the callback. Assignment replaces what
// the string held, so with several calls the last text stays; a null pointer gives an empty
// string.
void putText(void* context, const char* text) {
  *static_cast<std::string*>(context) = text != nullptr ? text : "";
}

// The result holds the address of `target`, so the string must outlive the module call it is
// passed to. putText casts the context back to std::string, so the two must change together.
CurvistaOgrText textInto(std::string& target) {
  return CurvistaOgrText{&target, putText};
}

// The cast is right only because progressCallbacks stores the address as an OgrModuleProgress
// pointer. Storing a derived class's pointer there instead could give a wrong address.
OgrModuleProgress& progressOf(void* context) {
  return *static_cast<OgrModuleProgress*>(context);
}

// The lambdas capture nothing, so they convert to the plain function pointers of the table; the
// object they act on travels in Context. It is borrowed and must live as long as the run.
CurvistaOgrProgress progressCallbacks(OgrModuleProgress& progress) {
  CurvistaOgrProgress callbacks{};
  callbacks.Context = &progress;
  callbacks.Start = [](void* context, const char* label, int64_t total, double spanFrom,
                       double spanTo) {
    progressOf(context).Start(label, total, spanFrom, spanTo);
  };
  callbacks.Update = [](void* context, int64_t done, int64_t total) {
    progressOf(context).Update(done, total);
  };
  callbacks.Finish = [](void* context) { progressOf(context).Finish(); };
  callbacks.Complete = [](void* context) { progressOf(context).Complete(); };
  return callbacks;
}

std::string loadFailure(const std::string& path, const std::string& cause) {
  return "nie można wczytać modułu GDAL " + path +
         " (potrzebnego dla formatów innych niż Shapefile): " + cause;
}

// Loads the module; the first call's outcome holds for the whole process.
const CurvistaOgrModule* loadTable(std::string& error) {
  // Each failure below fills `error` and returns null, so a null result has a message for Load to
  // keep.
  const std::string path = OgrModule::Path();
  if (path.empty()) {
    error = loadFailure(CURVISTA_OGR_MODULE_NAME, "nie można ustalić położenia programu");
    return nullptr;
  }
  // An absolute path: the loader takes this file and searches nowhere else.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves the module's functions during loading, so a missing library or symbol ends
  // up here with a message and not later, in the middle of a job.
  if (handle == nullptr) {
    // dlerror may return null, and building a string from null is undefined, hence the substitute
    // text.
    const char* cause = ::dlerror();
    error = loadFailure(path, cause != nullptr ? cause : "nieznana przyczyna");
    return nullptr;
  }
  auto entry = reinterpret_cast<CurvistaOgrModuleEntry>(::dlsym(handle, CURVISTA_OGR_MODULE_ENTRY));
  if (entry == nullptr) {
    const char* cause = ::dlerror();
    error = loadFailure(path, cause != nullptr ? cause : "brak funkcji " CURVISTA_OGR_MODULE_ENTRY);
    return nullptr;
  }
  // The checks that follow depend on their order: null first, then Size, and only when the layout
  // agrees is ProgramVersion read, itself tested for null before it becomes a string. The handle
  // is not kept, because the table lives inside the module and must stay valid until the process
  // ends.
  const CurvistaOgrModule* table = entry(CURVISTA_OGR_MODULE_VERSION);
  // A module of another release may agree on the layout and not on the
  // rules: only the one built with this program is used.
  if (table == nullptr || table->Size != sizeof(CurvistaOgrModule) ||
      table->ProgramVersion == nullptr || std::string(table->ProgramVersion) != CURVISTA_VERSION) {
    error = loadFailure(
        path, std::string("moduł pochodzi z innej wersji programu niż ") + CURVISTA_VERSION);
    return nullptr;
  }
  return table;
}

}  // namespace

std::string OgrModule::Path() {
  std::error_code ec;
  // The link names the running executable itself, so the result depends neither on the working
  // directory nor on how the program was started.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path beside = self.parent_path() / CURVISTA_OGR_MODULE_NAME;
  // Only the copy beside the program is tested for existence. The installed path is returned
  // untested, and when no file is there the dlopen in loadTable reports it.
  if (::access(beside.c_str(), F_OK) == 0) return beside.string();
  return (self.parent_path() / CURVISTA_OGR_MODULE_DIR / CURVISTA_OGR_MODULE_NAME)
      .lexically_normal()
      .string();
}

const OgrModule* OgrModule::Load(std::string& error) {
  // loadError has to be initialised before `table`, whose initialiser writes into it. Both are set
  // on the first call only; after a failure, later calls copy the same message and do not try
  // again.
  static std::string loadError;
  static const CurvistaOgrModule* const table = loadTable(loadError);
  if (table == nullptr) {
    error = loadError;
    return nullptr;
  }
  static const OgrModule module(*table);
  return &module;
}

std::string OgrModule::OutputDriver(const std::string& output, const std::string& driver,
                                    std::string& error) const {
  std::string name;
  // A zero return means that no driver was found: the reason is then in the caller's `error` and
  // the empty name signals it.
  if (table_.OutputDriver(output.c_str(), driver.c_str(), textInto(name), textInto(error)) == 0)
    return {};
  return name;
}

OgrJobResult OgrModule::Run(const OgrJobRequest& request, OgrModuleProgress& progress,
                            const std::atomic<bool>& stop) const {
  // The char pointers set below point into `request`, which therefore must not change until the
  // module's Run returns. Switches cross as 0 or 1, because the C structure has no bool.
  CurvistaOgrRequest call{};
  call.Input = request.Input.c_str();
  call.LayerName = request.LayerName.c_str();
  call.Output = request.Output.c_str();
  call.Driver = request.Driver.c_str();
  call.Degree = request.Degree;
  call.Threads = request.Threads;
  call.KeepAttributes = request.KeepAttributes ? 1 : 0;
  call.Overwrite = request.Overwrite ? 1 : 0;
  call.KeepZM = request.KeepZM ? 1 : 0;
  call.Exact = request.Exact ? 1 : 0;
  call.Coverage = request.Coverage ? 1 : 0;
  call.MeasureDeviation = request.MeasureDeviation ? 1 : 0;
  call.ViaText = request.ViaText ? 1 : 0;
  call.MaxDeviation = request.MaxDeviation;
  // The flag's address is passed, not its value, so a stop raised during the run is seen by the
  // module's loops.
  call.Stop = &stop;
  call.Progress = progressCallbacks(progress);
  // Null unless the front end overrides Attention, and then the loops look at Stop alone. Serve
  // gets the same context as the progress callbacks, so progressOf fits it too.
  call.Attention = progress.Attention();
  call.Serve = [](void* context) { progressOf(context).Serve(); };
  call.Report = request.Report.c_str();
  CurvistaOgrResult done{};
  std::string error;
  // Any status other than done or stopped counts as a failure, an unknown number included, so its
  // figures are not taken for a result.
  switch (table_.Run(&call, &done, textInto(error))) {
    case CurvistaOgrDone:
      break;
    case CurvistaOgrStopped:
      throw SmoothingStopped();
    default:
      throw std::runtime_error(error);
  }
  OgrJobResult result;
  result.StoppedAtLimit = done.StoppedAtLimit != 0;
  result.ShapesWritten = done.ShapesWritten;
  result.ShapesSkippedEmpty = done.SkippedEmpty;
  result.VerticesIn = done.VerticesIn;
  result.VerticesOut = done.VerticesOut;
  result.RingsRepaired = done.RingsRepaired;
  result.InvalidInputPolygons = done.InvalidInputPolygons;
  result.UnrepairedPolygons = done.UnrepairedPolygons;
  result.BoundaryCrossings = done.BoundaryCrossings;
  result.LineCrossings = done.LineCrossings;
  result.MaxDeviation = done.MaxDeviation;
  result.ShapesRead = done.ShapesRead;
  result.LinesRepaired = done.LinesRepaired;
  result.RingsDropped = done.RingsDropped;
  result.StretchesHeld = done.StretchesHeld;
  result.ShapesOverBound = done.ShapesOverBound;
  result.MeasuresDisagreeing = done.MeasuresDisagreeing;
  result.ReportRows = done.ReportRows;
  // Zero rows still mean that a report was written, so the path is set for 0 and left out only for
  // a negative count.
  if (done.ReportRows >= 0) result.ReportPath = request.Report;
  return result;
}

void OgrModule::WriteReport(const std::string& path, const JobReport& report, bool overwrite,
                            const std::string& projection,
                            const std::vector<std::string>& guardFiles) const {
  // Owns the X, Y pairs the rows point to. When this outer vector grows, its inner vectors are
  // moved and keep their buffers, so pointers taken earlier by xy.data() stay valid.
  std::vector<std::vector<double>> coordinates;
  std::vector<CurvistaOgrReportRow> rows;
  for (const JobReportRow& row : report.Rows()) {
    std::vector<double>& xy = coordinates.emplace_back();
    for (const GeoPoint& p : row.Points) {
      xy.push_back(p.X);
      xy.push_back(p.Y);
    }
    // PointCount counts points, not numbers: points (1,2) and (3,4) are stored as 1, 2, 3, 4 with
    // a count of 2. The pointer is taken after the last push_back, as an earlier one could be left
    // dangling by growth.
    rows.push_back({row.Feature, row.Actions, row.Parts, row.Held, row.AreaChange, row.Deviation,
                    xy.data(), static_cast<int64_t>(row.Points.size()), row.PartEnds.data(),
                    static_cast<int32_t>(row.PartEnds.size())});
  }
  std::vector<const char*> guard;
  for (const std::string& name : guardFiles) guard.push_back(name.c_str());
  const CurvistaOgrReport call{path.c_str(),
                               overwrite ? 1 : 0,
                               report.Polygons() ? 1 : 0,
                               projection.c_str(),
                               guard.data(),
                               static_cast<int32_t>(guard.size()),
                               rows.data(),
                               static_cast<int64_t>(rows.size())};
  std::string error;
  if (table_.WriteReport(&call, textInto(error)) == 0) throw std::runtime_error(error);
}

namespace {

// Any number other than 0 and 1 becomes KindNone, which ViewLayerBuilder::Begin refuses.
int jobKindOf(int32_t moduleKind) {
  return moduleKind == 0   ? SmoothingJob::KindLines
         : moduleKind == 1 ? SmoothingJob::KindPolygons
                           : SmoothingJob::KindNone;
}

// Builds the view's layer from the module's shapes. The module is ours,
// but its arrays are still checked before they index anything.
class ViewLayerBuilder {
 public:
  explicit ViewLayerBuilder(const std::string& name)
      : layer_(std::make_unique<TGIS_LayerVector>()) {
    layer_->SetName(name);
  }

  void Begin(int32_t kind) {
    kind_ = jobKindOf(kind);
    if (kind_ == SmoothingJob::KindNone)
      throw std::runtime_error("moduł GDAL podał nieznany rodzaj warstwy");
    layer_->SetDefaultShapeType(kind_ == SmoothingJob::KindLines ? ShapeType::Arc
                                                                 : ShapeType::Polygon);
  }

  // Needs a successful Begin first; until then kind_ is KindNone and the shape is refused.
  void Put(const CurvistaOgrShape& shape) {
    if (kind_ == SmoothingJob::KindNone || shape.NumParts <= 0 || shape.NumPoints <= 0 ||
        shape.PartStarts == nullptr || shape.XY == nullptr)
      throw std::runtime_error("moduł GDAL podał niespójny obiekt nr " + std::to_string(shape.Uid));
    builder_.Start(kind_ == SmoothingJob::KindLines ? ShapeType::Arc : ShapeType::Polygon);
    for (int32_t part = 0; part < shape.NumParts; ++part) {
      const int32_t from = shape.PartStarts[part];
      // With starts {0, 4} and 9 points, part 0 covers points 0 to 3 and part 1 points 4 to 8. The
      // check below refuses empty parts, falling starts and ends beyond NumPoints before XY is
      // read.
      const int32_t to = part + 1 < shape.NumParts ? shape.PartStarts[part + 1] : shape.NumPoints;
      if (from < 0 || to <= from || to > shape.NumPoints)
        throw std::runtime_error("moduł GDAL podał niespójny obiekt nr " +
                                 std::to_string(shape.Uid));
      points_.clear();
      // The index is widened before doubling, since 2 * i would overflow int32_t from 1073741824
      // on.
      for (int32_t i = from; i < to; ++i)
        points_.push_back(GeoPoint{shape.XY[2 * static_cast<size_t>(i)],
                                   shape.XY[2 * static_cast<size_t>(i) + 1]});
      builder_.AddPart(points_);
    }
    layer_->AddShape(builder_.Build());
  }

  // Gives the layer away and leaves the builder without one, so it must be the last call.
  std::unique_ptr<TGIS_LayerVector> Take() { return std::move(layer_); }

 private:
  std::unique_ptr<TGIS_LayerVector> layer_;
  int kind_ = SmoothingJob::KindNone;
  TGIS_ShapeBuilder builder_;
  std::vector<GeoPoint> points_;
};

}  // namespace

std::vector<OgrLayerInfo> OgrModule::ListLayers(const std::string& source) const {
  std::vector<OgrLayerInfo> layers;
  std::string error;
  // The name is copied into a std::string because it is valid only during the callback.
  CurvistaOgrLayers sink{&layers, [](void* context, const CurvistaOgrLayerInfo* layer) {
                           static_cast<std::vector<OgrLayerInfo>*>(context)->push_back(
                               OgrLayerInfo{layer->Name != nullptr ? layer->Name : "",
                                            jobKindOf(layer->Kind), layer->Measured != 0});
                         }};
  if (table_.ListLayers(source.c_str(), sink, textInto(error)) == 0)
    throw std::runtime_error(error);
  return layers;
}

std::unique_ptr<TGIS_LayerVector> OgrModule::ReadLayer(
    const std::string& source, const std::string& layerName, const std::string& name,
    const std::atomic<bool>& stop, const std::function<void()>& eachShape) const {
  struct Context {
    ViewLayerBuilder builder;
    std::string failure;
    const std::function<void()>& eachShape;
  } context{ViewLayerBuilder(name), {}, eachShape};
  // Nothing may unwind through the module: a refusal here is kept and
  // thrown once the module has returned.
  CurvistaOgrShapes sink{};
  sink.Context = &context;
  sink.Begin = [](void* c, int32_t kind, int32_t) {
    auto& ctx = *static_cast<Context*>(c);
    if (!ctx.failure.empty()) return;
    try {
      ctx.builder.Begin(kind);
    } catch (const std::exception& e) {
      ctx.failure = e.what();
    }
  };
  sink.Put = [](void* c, const CurvistaOgrShape* shape) {
    auto& ctx = *static_cast<Context*>(c);
    // After a kept failure, later shapes are passed over without calling eachShape. The shape that
    // failed still gets its call, made outside the try because eachShape must not throw.
    if (!ctx.failure.empty()) return;
    try {
      ctx.builder.Put(*shape);
    } catch (const std::exception& e) {
      ctx.failure = e.what();
    }
    if (ctx.eachShape) ctx.eachShape();
  };
  std::string error;
  const int32_t status =
      table_.ReadLayer(source.c_str(), layerName.c_str(), sink, &stop, textInto(error));
  // A stop takes precedence over a kept failure, and the module's own error comes before it too.
  // The layer is handed out only when none of the three occurred.
  if (status == CurvistaOgrStopped) throw SmoothingStopped();
  if (status != CurvistaOgrDone) throw std::runtime_error(error);
  if (!context.failure.empty()) throw std::runtime_error(source + ": " + context.failure);
  return context.builder.Take();
}

}  // namespace curvista
