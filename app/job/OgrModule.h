#pragma once
// The one entry of the GDAL module (curvista-ogr.so) of curvista-cli and
// the window. GDAL and the hundred libraries it pulls in cost every run
// some 40 ms of loading, so a program loads them only for a path that
// needs them. Between the two only plain values and C functions pass: no
// exception, no C++ object, no allocation one side frees for the other. The
// program keeps the one progress display and the one stop flag; the module
// calls back into them, so both see the same state. The program owns every string it hands over;
// what the module hands back is copied through a text callback before the
// call returns.

#include <atomic>
#include <cstdint>

extern "C" {

// Raised whenever anything below changes its meaning or layout.
#define CURVISTA_OGR_MODULE_VERSION 7u
// The name of the entry function the program looks up.
#define CURVISTA_OGR_MODULE_ENTRY "curvista_ogr_module"

// Receives one text, valid only during the call.
struct CurvistaOgrText {
  void* Context;
  void (*Put)(void* context, const char* text);
};

// The program's progress line: the phases of the run and their steps.
struct CurvistaOgrProgress {
  void* Context;
  void (*Start)(void* context, const char* label, int64_t total, double spanFrom, double spanTo);
  void (*Update)(void* context, int64_t done, int64_t total);
  void (*Finish)(void* context);
  void (*Complete)(void* context);
};

struct CurvistaOgrRequest {
  const char* Input;
  const char* LayerName;  // "" for the source's only layer
  const char* Output;
  const char* Driver;  // "" for the one the output's extension names
  int32_t Degree;
  int32_t Threads;
  int32_t KeepAttributes;
  int32_t Overwrite;
  int32_t KeepZM;
  int32_t Exact;
  int32_t Coverage;
  int32_t MeasureDeviation;
  int32_t ViaText;
  double MaxDeviation;  // the bound; 0 for none
  // Raised by the program's signal handlers; the smoothing's per-vertex
  // loops load it directly.
  const std::atomic<bool>* Stop;
  CurvistaOgrProgress Progress;
  // A program that must serve its own events during the run (the window)
  // raises Attention when they are due; the smoothing's loops then call
  // Serve (with Progress.Context), which clears it. Null for none: the
  // loops then look at Stop only.
  const std::atomic<bool>* Attention;
  void (*Serve)(void* context);
  // "" for none: else the report of the features mended or left out,
  // written once the output is (.csv by the program's own writer, other
  // extensions in their GDAL format). Overwrite covers it too.
  const char* Report;
};

struct CurvistaOgrResult {
  int32_t StoppedAtLimit;
  int32_t ShapesWritten;
  int32_t SkippedEmpty;
  int64_t VerticesIn;
  int64_t VerticesOut;
  int64_t RingsRepaired;
  int32_t InvalidInputPolygons;
  int32_t UnrepairedPolygons;
  int64_t BoundaryCrossings;
  int64_t LineCrossings;
  double MaxDeviation;  // negative when not measured
  int32_t ShapesRead;
  int64_t LinesRepaired;
  int64_t RingsDropped;
  int64_t StretchesHeld;
  int64_t ShapesOverBound;
  int64_t MeasuresDisagreeing;
  int64_t ReportRows;  // negative without a report
};

// One row of a run's report (JobReportRow) and the input's geometry of its
// feature: PartCount parts ending (exclusive) at PartEnds, over PointCount
// points of X, Y pairs in Coordinates.
struct CurvistaOgrReportRow {
  int64_t Feature;
  uint32_t Actions;
  int32_t Parts;
  int32_t Held;
  double AreaChange;  // NaN: not measured
  double Deviation;   // NaN: no result
  const double* Coordinates;
  int64_t PointCount;
  const int32_t* PartEnds;
  int32_t PartCount;
};

// A report to write in a GDAL format, for a run the program made itself.
struct CurvistaOgrReport {
  const char* Path;
  int32_t Overwrite;
  int32_t Polygons;
  const char* SpatialReference;  // the input's .prj text, "" for none
  // The run's input and output files: no file the report is written as may
  // be one of them.
  const char* const* GuardFiles;
  int32_t GuardFileCount;
  const CurvistaOgrReportRow* Rows;
  int64_t RowCount;
};

enum CurvistaOgrStatus : int32_t {
  CurvistaOgrDone = 0,
  CurvistaOgrFailed = 1,  // the message went to `error`
  CurvistaOgrStopped = 2  // the stop flag was seen; nothing was replaced
};

// One line or polygon layer of a source, as ListLayers reports it.
struct CurvistaOgrLayerInfo {
  const char* Name;  // valid only during the call
  int32_t Kind;      // 0 lines, 1 polygons
  int32_t Measured;  // its geometries carry Z or M
};

struct CurvistaOgrLayers {
  void* Context;
  void (*Put)(void* context, const CurvistaOgrLayerInfo* layer);
};

// One shape of a layer read for a map view, its parts laid out as in a
// shapefile record: part n runs from PartStarts[n] to the next start (the
// last to NumPoints); point i is XY[2i], XY[2i+1]. Valid only during the call.
struct CurvistaOgrShape {
  int32_t Uid;  // the feature's place in the layer, from 1
  int32_t NumParts;
  const int32_t* PartStarts;
  int32_t NumPoints;
  const double* XY;
};

struct CurvistaOgrShapes {
  void* Context;
  // Once, before the first shape: the layer's kind (0 lines, 1 polygons)
  // and its number of features (a shape's Uid is at most that).
  void (*Begin)(void* context, int32_t kind, int32_t features);
  void (*Put)(void* context, const CurvistaOgrShape* shape);
};

struct CurvistaOgrModule {
  uint32_t Version;            // CURVISTA_OGR_MODULE_VERSION
  uint32_t Size;               // sizeof(CurvistaOgrModule)
  const char* ProgramVersion;  // the release the module was built with
  // The GDAL driver for the output: 1 with its name put to `name`, else 0
  // with why put to `error`.
  int32_t (*OutputDriver)(const char* output, const char* driver, CurvistaOgrText name,
                          CurvistaOgrText error);
  // Runs the job; on CurvistaOgrFailed the message (Polish, naming the
  // file) was put to `error`.
  int32_t (*Run)(const CurvistaOgrRequest* request, CurvistaOgrResult* result,
                 CurvistaOgrText error);
  // The line and polygon layers of a source, in its order: 1 when the
  // source opened (it may hold none), else 0 with why (Polish, naming the
  // source, with GDAL's cause) put to `error`.
  int32_t (*ListLayers)(const char* source, CurvistaOgrLayers layers, CurvistaOgrText error);
  // Every line or polygon shape of a layer ("" for the source's only one),
  // read as the job reads it (curves as segments, Z and M left out), in
  // feature order. A CurvistaOgrStatus; stops when `stop` is raised.
  int32_t (*ReadLayer)(const char* source, const char* layerName, CurvistaOgrShapes shapes,
                       const std::atomic<bool>* stop, CurvistaOgrText error);
  // Writes a run's report; 1 when written, else 0 with why (Polish, naming
  // the file) put to `error`.
  int32_t (*WriteReport)(const CurvistaOgrReport* report, CurvistaOgrText error);
};

// The module's table for `version`, or null when it was built for another.
const CurvistaOgrModule* curvista_ogr_module(uint32_t version);
typedef const CurvistaOgrModule* (*CurvistaOgrModuleEntry)(uint32_t version);
}
