#include "ParallelSmoothing.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "Deviation.h"
#include "PrepareSmoothingOutput.h"
#include "SequentialSmoothing.h"
#include "ShapeSmoother.h"
#include "SmoothedText.h"

namespace curvista {

namespace {

// Shapes read ahead of the one to be added next, per thread: enough to keep
// every worker busy while the reading thread adds results in order.
constexpr std::size_t shapesAheadPerThread = 8;
// Input vertices read ahead at most (unless the next shape alone is larger):
// the smoothed shapes waiting for their turn are up to eight times as large,
// and they all come on top of the output layer's memory.
constexpr std::size_t verticesAhead = std::size_t{1} << 19;
// Read before the output is prepared, so that the workers have something to
// do meanwhile: the smoothed shapes wait for their turn in memory. A million
// input vertices keep even a single worker busy while a 5M-vertex output is
// emptied (about 0.5 us of work per input vertex at degree 3).
constexpr std::size_t shapesPrefetched = 8192;
constexpr std::size_t verticesPrefetched = std::size_t{1} << 20;
// How long the reading thread waits for a result before it lets the host
// breathe again.
constexpr auto waitSlice = std::chrono::milliseconds(5);

// One input shape on its way through the pool.
struct ShapeTask {
  int32_t uid = 0;
  // The input shape, copied on the reading thread because the layer's
  // reading buffer is not shared: a line's or polygon's record content, or a
  // free copy of any other shape. Released once smoothed.
  bool hasSource = false;
  ShapeType sourceType = ShapeType::Unknown;
  MeasureKind measures = MeasureKind::None;  // what the content holds after its points
  std::vector<uint8_t> content;
  std::unique_ptr<TGIS_Shape> otherSource;
  std::unique_ptr<TGIS_Shape> result;  // null: nothing to add
  PolygonRepairResult repair;
  SmoothResult status = srOk;
  std::exception_ptr error;
  std::size_t vertices = 0;
  double deviation = 0.0;  // of result from the source, when measured
  bool done = false;       // guarded by the pool's mutex

  void Reset(int32_t forUid) {
    uid = forUid;
    hasSource = false;
    sourceType = ShapeType::Unknown;
    measures = MeasureKind::None;
    content.clear();
    otherSource.reset();
    result.reset();
    repair = {};
    status = srOk;
    error = nullptr;
    vertices = 0;
    deviation = 0.0;
    done = false;
  }

  void CopySource(const TGIS_Shape& shape, bool withMeasures) {
    hasSource = true;
    sourceType = shape.Type();
    vertices = static_cast<std::size_t>(shape.GetNumPoints());
    const bool blocks = shape.HeaderData() != nullptr && shape.PointsData() != nullptr;
    if (blocks && (sourceType == ShapeType::Arc || sourceType == ShapeType::Polygon)) {
      content.assign(shape.HeaderData(), shape.HeaderData() + shape.HeaderBytes());
      content.insert(content.end(), shape.PointsData(), shape.PointsData() + shape.PointsBytes());
      measures = withMeasures ? shape.Measures() : MeasureKind::None;
      if (measures != MeasureKind::None) {
        const std::span<const uint8_t> tail = shape.MeasuresData();
        content.insert(content.end(), tail.begin(), tail.end());
      }
    } else {
      otherSource = shape.CreateCopy();
    }
  }
};

void smoothTask(ShapeSmoother& smoother, ShapeTask& task, bool measure) {
  try {
    // Measured while the source is still here: it is released below.
    const auto smooth = [&](const TGIS_Shape& source) {
      task.status = smoother.Smooth(source, task.result);
      if (measure && task.status == srOk && task.result != nullptr)
        task.deviation = ShapeDeviation(source, *task.result);
    };
    if (task.otherSource != nullptr) {
      smooth(*task.otherSource);
    } else if (task.sourceType == ShapeType::Arc) {
      // Bound to the task's copy of the record, as the layer binds its
      // reading shapes to its buffer: nothing is copied again.
      TGIS_ShapeArc source(nullptr, task.content, true, task.uid, nullptr);
      source.BindMeasures(task.measures);
      smooth(source);
    } else {
      TGIS_ShapePolygon source(nullptr, task.content, true, task.uid, nullptr);
      source.BindMeasures(task.measures);
      smooth(source);
    }
    task.repair = smoother.LastRepair();
  } catch (...) {
    task.error = std::current_exception();
  }
  // The input's copy is no longer needed; the memory of the waiting results
  // is what the look-ahead bounds.
  std::vector<uint8_t>().swap(task.content);
  task.otherSource.reset();
}

class SmoothingPool {
 public:
  SmoothingPool(const SmoothingCall& call, SmoothingKind kind, int threads)
      : call_(call),
        host_(call.Host),
        kind_(kind),
        degree_(call.Settings.Degree),
        keepMeasures_(call.Settings.KeepMeasures),
        path_(call.Settings.ReadBack),
        repairPolygons_(call.Settings.RepairPolygons),
        maxDeviation_(call.Settings.MaxDeviation),
        measure_(call.Deviation != nullptr),
        slots_(
            std::max(shapesAheadPerThread * static_cast<std::size_t>(threads), shapesPrefetched)),
        threads_(static_cast<std::size_t>(threads)) {
    try {
      for (int i = 1; i < threads; ++i) {
        workers_.emplace_back([this] { workerLoop(); });
      }
    } catch (const std::system_error&) {
      // Fewer threads than asked for still give the same output; the
      // reading thread does whatever the workers do not.
    }
  }

  SmoothingPool(const SmoothingPool&) = delete;
  SmoothingPool& operator=(const SmoothingPool&) = delete;

  ~SmoothingPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      pending_.clear();
    }
    workAvailable_.notify_all();
    for (std::thread& t : workers_) {
      t.join();
    }
  }

  // Reads shapes ahead and hands them to the workers before the output is
  // prepared: the workers smooth while this thread empties the output, which
  // they never touch. Shapes are still added only after that, in order.
  void Prefetch() {
    last_ = call_.Input.GetLastUid();
    readAhead(slots_.size(), verticesPrefetched);
  }

  SmoothingResult Run() {
    TGIS_LayerVector& output = call_.Output;
    // Its kernel lets the host breathe per vertex, as the sequential path's.
    ShapeSmoother own(kind_, degree_, path_, repairPolygons_, host_);
    own.CarryMeasures(keepMeasures_);
    own.HoldToDeviation(maxDeviation_);
    const std::size_t window = shapesAheadPerThread * threads_;

    while (nextAdd_ <= last_) {
      readAhead(window, verticesAhead);
      const int32_t nextAdd = nextAdd_;
      ShapeTask& head = slot(nextAdd);
      ShapeTask* mine = nullptr;
      bool headDone;
      {
        std::unique_lock lock(mutex_);
        headDone = head.done;
        if (!headDone) {
          if (!pending_.empty()) {
            mine = pending_.front();
            pending_.pop_front();
          } else {
            mainWaiting_ = true;
            headDone = taskDone_.wait_for(lock, waitSlice, [&head] { return head.done; });
            mainWaiting_ = false;
          }
        }
      }
      if (mine != nullptr) {
        // Oldest first, so this is usually the very shape awaited.
        smoothTask(own, *mine, measure_);
        std::lock_guard lock(mutex_);
        mine->done = true;
        continue;
      }
      if (!headDone) {
        host_.ProcessMessages();
        continue;
      }

      if (head.error) {
        std::rethrow_exception(head.error);
      }
      if (head.status != srOk) {
        StopAtVertexLimit(host_);
        SmoothingResult stopped;
        stopped.Status = srTooManyVertices;
        stopped.LimitUid = nextAdd;
        return stopped;
      }
      const TGIS_Shape* added = nullptr;
      if (head.result != nullptr) {
        // The smoothed shape is free and nobody else holds it: the layer
        // takes it as it is rather than copying it on this thread.
        added = output.AddShape(std::move(head.result));
      }
      verticesInFlight_ -= head.vertices;
      if (call_.Deviation != nullptr)
        call_.Deviation->Largest = std::max(call_.Deviation->Largest, head.deviation);
      FinishShape(call_, kind_, nextAdd, added, head.repair);
      ++nextAdd_;
    }
    return {};
  }

 private:
  // Reads shapes while the window allows (at most maxAhead past the next
  // one to add, and maxVertices input vertices on their way, unless the next
  // shape alone is larger), handing them over in small batches so that the
  // workers start early without fighting this thread for the lock on every
  // shape.
  void readAhead(std::size_t maxAhead, std::size_t maxVertices) {
    TGIS_LayerVector& input = call_.Input;
    constexpr std::size_t batchShapes = 32;
    std::vector<ShapeTask*>& batch = batch_;
    for (;;) {
      batch.clear();
      while (batch.size() < batchShapes && !readingStopped_ && nextRead_ <= last_ &&
             static_cast<std::size_t>(nextRead_ - nextAdd_) < maxAhead &&
             (verticesInFlight_ < maxVertices || nextRead_ == nextAdd_)) {
        ShapeTask& task = slot(nextRead_);
        task.Reset(nextRead_);
        try {
          if (const TGIS_Shape* shape = input.GetShape(nextRead_)) {
            task.CopySource(*shape, keepMeasures_);
          }
        } catch (...) {
          // Raised once every earlier shape is added, as the sequential
          // procedures would.
          task.error = std::current_exception();
          readingStopped_ = true;
        }
        verticesInFlight_ += task.vertices;
        batch.push_back(&task);
        ++nextRead_;
      }
      if (batch.empty()) {
        return;
      }
      std::size_t wake = 0;
      {
        std::lock_guard lock(mutex_);
        std::size_t queued = 0;
        for (ShapeTask* task : batch) {
          if (task->hasSource && task->error == nullptr) {
            pending_.push_back(task);
            ++queued;
          } else {
            task->done = true;  // a gap in the uids, or the read failed
          }
        }
        // Busy workers look at the queue before they sleep; waking more than
        // there is work for only makes them fight for the lock.
        wake = std::min(queued, idleWorkers_);
      }
      for (std::size_t i = 0; i < wake; ++i) {
        workAvailable_.notify_one();
      }
    }
  }

  ShapeTask& slot(int32_t uid) { return slots_[static_cast<std::size_t>(uid) % slots_.size()]; }

  void workerLoop() {
    // Named so that top -H and profilers tell the workers from the thread
    // that reads and adds.
    pthread_setname_np(pthread_self(), "curvista-smooth");
    ShapeSmoother smoother(kind_, degree_, path_, repairPolygons_);
    smoother.CarryMeasures(keepMeasures_);
    smoother.HoldToDeviation(maxDeviation_);
    for (;;) {
      ShapeTask* task;
      {
        std::unique_lock lock(mutex_);
        if (!stopping_ && pending_.empty()) {
          ++idleWorkers_;
          workAvailable_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
          --idleWorkers_;
        }
        if (stopping_) {
          return;
        }
        task = pending_.front();
        pending_.pop_front();
      }
      smoothTask(smoother, *task, measure_);
      bool wake;
      {
        std::lock_guard lock(mutex_);
        task->done = true;
        wake = mainWaiting_;
      }
      // Only a waiting reading thread needs the system call; a busy one
      // sees the flag on its next look.
      if (wake) {
        taskDone_.notify_one();
      }
    }
  }

  const SmoothingCall& call_;
  SmoothingHost& host_;
  const SmoothingKind kind_;
  const int degree_;
  const bool keepMeasures_;
  const ReadBackPath path_;
  const bool repairPolygons_;
  const double maxDeviation_;
  const bool measure_;  // each result against its source, in the workers
  std::vector<ShapeTask> slots_;
  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable taskDone_;
  std::deque<ShapeTask*> pending_;
  bool stopping_ = false;
  bool mainWaiting_ = false;
  std::size_t idleWorkers_ = 0;
  // Reading state, of the calling thread only.
  const std::size_t threads_;
  int32_t last_ = 0;
  int32_t nextRead_ = 1;
  int32_t nextAdd_ = 1;
  bool readingStopped_ = false;
  std::size_t verticesInFlight_ = 0;
  std::vector<ShapeTask*> batch_;
  std::vector<std::thread> workers_;
};

}  // namespace

int DefaultSmoothingThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

SmoothingResult SmoothPooled(const SmoothingCall& call, SmoothingKind kind) {
  // A bad degree is refused before anything is changed.
  CheckSmoothingDegree(call.Settings.Degree);
  SmoothingPool pool(call, kind, call.Settings.Threads);
  pool.Prefetch();
  PrepareSmoothingOutput(call, kind);
  return pool.Run();
}

}  // namespace curvista
