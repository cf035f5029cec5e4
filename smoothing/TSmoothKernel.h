#pragma once
// The smoothing kernel: owns the two working runs of a job and smooths one run
// of vertices at a time in place. The runs are reused for every part and ring;
// the result is read back through Run() and stays valid until the next
// StartRun().

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>

namespace curvista {

class TSmoothingHost;

// What the current pass does with a vertex. Stored as a double so that a
// vertex is five doubles, in this order, like the records the runs have always
// held.
inline constexpr double vkNew = 0.0;    // inserted by pass 2 or 3, displaced in the same pass
inline constexpr double vkKept = 1.0;   // carried over from the run the pass started from
inline constexpr double vkFixed = 2.0;  // first vertex of a run, or inserted by pass 1: never moved

struct TSmoothVertex {
  double X;
  double Y;
  double Kind;
  double DX;  // displacement handed on to the vertices inserted beside this one
  double DY;
};

// No run ever holds more vertices than this, at any stage of smoothing.
inline constexpr std::size_t MaxRunVertices = 5'000'000;

enum TSmoothResult { srOk, srTooManyVertices };

class TSmoothKernel {
 public:
  // Called once per input vertex in the subdivision step of every pass so that
  // a window can stay alive during long runs. It runs inside the hot loop: a
  // host that has nothing to do must return at once. Null: no window.
  using MessageHook = void (*)(void* context);

  explicit TSmoothKernel(MessageHook hook = nullptr, void* context = nullptr);
  // The host's ProcessMessages is the hook, called directly: one virtual call
  // per vertex and no trampoline, or only a look at the host's pending flag
  // when it has one.
  explicit TSmoothKernel(TSmoothingHost& host);
  TSmoothKernel(const TSmoothKernel&) = delete;
  TSmoothKernel& operator=(const TSmoothKernel&) = delete;

  // Empties the input run and makes room for count vertices. Returns false,
  // reserving nothing, when count exceeds MaxRunVertices.
  bool StartRun(std::size_t count);

  // Appends one vertex read from a shape (kind kept, no displacement).
  void AddVertex(double x, double y);

  // Smooths the input run with degree passes (0 to 3). On srOk the run holds
  // the result; on srTooManyVertices its content is of no use.
  TSmoothResult SmoothRun(int degree);

  std::span<const TSmoothVertex> Run() const { return {input_.data.get(), input_.size}; }

  // The host's message hook, for callers that read vertices from a shape.
  void ProcessMessages() const;

  std::size_t Capacity() const {
    return input_.capacity < output_.capacity ? input_.capacity : output_.capacity;
  }

 private:
  struct WorkRun {
    std::unique_ptr<TSmoothVertex[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;
  };

  // Grows run to hold at least count vertices (count <= MaxRunVertices),
  // geometrically so that a job of slowly growing parts reallocates rarely.
  static void ensureCapacity(WorkRun& run, std::size_t count);
  void growInputForAppend();

  // Without a hook (a kernel on a worker, or no window) the loop carries no
  // call at all.
  enum class HookKind { none, function, host, pendingFlag };
  template <HookKind hookKind>
  void subdivide(int pass);
  void moveCorners();
  void displaceNew(int pass);

  MessageHook hook_;
  void* context_;
  TSmoothingHost* host_ = nullptr;
  const std::atomic<bool>* pending_ = nullptr;
  WorkRun input_;
  WorkRun output_;
};

}  // namespace curvista
