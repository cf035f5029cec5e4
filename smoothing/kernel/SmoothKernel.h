#pragma once
// The smoothing kernel: owns the two working runs of a job and smooths one run
// of vertices at a time in place. The runs are reused for every part and ring;
// the result is read back through Run() and stays valid until the next
// StartRun().

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace curvista {

class SmoothingHost;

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

// Z and M of a vertex, carried beside the run when a caller asks for them:
// every step of the smoothing is a weighted sum of vertices or a move
// toward a point on a segment, so Z and M take the weights X and Y take.
// DZ and DM are handed on as DX and DY are.
struct SmoothMeasure {
  double Z;
  double M;
  double DZ;
  double DM;
};

// No run ever holds more vertices than this, at any stage of smoothing.
inline constexpr std::size_t MaxRunVertices = 5'000'000;

enum SmoothResult { srOk, srTooManyVertices };

class SmoothKernel {
 public:
  // Called once per input vertex in the subdivision step of every pass so that
  // a window can stay alive during long runs. It runs inside the hot loop: a
  // host that has nothing to do must return at once. Null: no window.
  using MessageHook = void (*)(void* context);

  explicit SmoothKernel(MessageHook hook = nullptr, void* context = nullptr);
  // The host's ProcessMessages is the hook, called directly: one virtual call
  // per vertex and no trampoline, or only a look at the host's pending flag
  // when it has one.
  explicit SmoothKernel(SmoothingHost& host);
  SmoothKernel(const SmoothKernel&) = delete;
  SmoothKernel& operator=(const SmoothKernel&) = delete;

  // Empties the input run and makes room for count vertices. Returns false,
  // reserving nothing, when count exceeds MaxRunVertices.
  bool StartRun(std::size_t count);

  // Appends one vertex read from a shape (kind kept, no displacement).
  void AddVertex(double x, double y);

  // Starts a run that carries Z and M beside X and Y (every vertex is then
  // added with AddVertexWithMeasures); the X and Y it gives are those of a
  // plain run. Returns false as StartRun does.
  bool StartRunWithMeasures(std::size_t count);
  void AddVertexWithMeasures(double x, double y, double z, double m);

  // Smooths the input run with degree passes (0 to 3). On srOk the run holds
  // the result; on srTooManyVertices its content is of no use.
  SmoothResult SmoothRun(int degree);

  // A line's last segment is never split, so a run of n vertices grows to
  // 2n - 2 in a pass. A boundary that ends in a node where the next one
  // goes on asks for its last segment to be split too (2n - 1): rings built
  // of such boundaries then get as many vertices as a ring smoothed whole.
  // Asked after StartRun, for that run only.
  void SplitLastSegment(bool split) { splitLast_ = split; }

  std::span<const TSmoothVertex> Run() const { return {input_.data.get(), input_.size}; }
  // Z and M of Run()'s vertices, one per vertex, for a run started with
  // StartRunWithMeasures; empty otherwise.
  std::span<const SmoothMeasure> Measures() const {
    return measured_ ? std::span<const SmoothMeasure>(inputMeasures_.data(), input_.size)
                     : std::span<const SmoothMeasure>();
  }

  // On (the default): no needles. A corner sharper than 60 degrees is cut
  // off, where the raw kernel pulls it out into a spike beyond the corner,
  // and a vertex inserted beside a short segment is pushed at most a
  // quarter of the stretch between its neighbours, where the raw kernel
  // can fold it back past them. Corners of 60 degrees and wider between
  // evenly spaced vertices are smoothed exactly as by the raw kernel. Off:
  // the raw kernel everywhere. On by default; the procedures set it from
  // SmoothingSettings::RepairPolygons.
  void PreventNeedles(bool on) { preventNeedles_ = on; }
  bool PreventsNeedles() const { return preventNeedles_; }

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
  // The plain run instantiates these without measures: the 2D code is
  // what it has always been.
  template <HookKind hookKind, bool withMeasures>
  void subdivide(int pass);
  template <bool withMeasures>
  void moveCorners();
  template <bool withMeasures>
  void displaceNew(int pass);
  template <bool withMeasures>
  SmoothResult smoothPasses(int degree);

  MessageHook hook_;
  void* context_;
  SmoothingHost* host_ = nullptr;
  const std::atomic<bool>* pending_ = nullptr;
  bool preventNeedles_ = true;
  WorkRun input_;
  WorkRun output_;
  // Beside input_ and output_, index for index, in a run with measures.
  bool splitLast_ = false;
  bool measured_ = false;
  std::vector<SmoothMeasure> inputMeasures_;
  std::vector<SmoothMeasure> outputMeasures_;
};

}  // namespace curvista
