#pragma once
// The coverages' shapes made on the worker pool in batches and added to the
// output here in uid order, so that only one batch of results waits in
// memory. Plain function; the output layer owns what is added.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ChunkPool.h"
#include "PolygonRepairResult.h"
#include "PrepareSmoothingOutput.h"
#include "SequentialSmoothing.h"
#include "SmoothKernel.h"
#include "SmoothingCall.h"
#include "TGIS_Shape.h"

namespace curvista {

// One shape on its way to the output: none for an input record that gives
// nothing.
struct CoverageShapeResult {
  std::unique_ptr<TGIS_Shape> Shape;
  SmoothResult Status = srOk;
  PolygonRepairResult Repair;  // what FinishShape reports of it (rings left out)
};

// make(i, worker, result) makes the shape of input shape i (of count) on
// the worker numbered `worker`; input shape i has the uid i + 1. Every
// shape is added in order and the caller and the host hear of it
// (FinishShape); at the first one too large the user is told and its uid
// returned, the shapes before it added; 0 once every shape is.
template <class Make>
int32_t AddCoverageShapes(const SmoothingCall& call, SmoothingKind kind, std::size_t count,
                          int threads, Make&& make) {
  TGIS_LayerVector& output = call.Output;
  constexpr std::size_t batchShapes = 256;
  std::vector<CoverageShapeResult> results;
  for (std::size_t batchStart = 0; batchStart < count; batchStart += batchShapes) {
    const std::size_t batchEnd = std::min(count, batchStart + batchShapes);
    results.clear();
    results.resize(batchEnd - batchStart);
    RunChunks(threads, batchEnd - batchStart, 16,
              [&](std::size_t begin, std::size_t end, int worker) {
                for (std::size_t i = begin; i < end; ++i) {
                  make(batchStart + i, worker, results[i]);
                }
              });
    for (std::size_t i = 0; i < results.size(); ++i) {
      CoverageShapeResult& result = results[i];
      if (result.Status != srOk) {
        StopAtVertexLimit(call.Host);
        return static_cast<int32_t>(batchStart + i + 1);
      }
      const TGIS_Shape* added = nullptr;
      if (result.Shape != nullptr) {
        added = output.AddShape(std::move(result.Shape));
      }
      FinishShape(call, kind, static_cast<int32_t>(batchStart + i + 1), added, result.Repair);
    }
  }
  return 0;
}

}  // namespace curvista
