#pragma once
// What every line and polygon procedure does to the output before its first
// shape: the drawing style of the result, the emptying of the output (the
// import leaves copies there) and the gauge's range.

namespace curvista {

enum class SmoothingKind { Lines, Polygons };

struct SmoothingCall;
struct TGIS_Params;

// The drawing style of a result: blue outlines, no fill; lines also get the
// line colour and width. For a result read back from its file too.
void StyleSmoothingOutput(TGIS_Params& params, SmoothingKind kind);

// Sets the output's drawing style (StyleSmoothingOutput), deletes every
// shape it holds and saves it, repaints the view and sets the gauge to 0 ..
// the input's last uid.
void PrepareSmoothingOutput(const SmoothingCall& call, SmoothingKind kind);

}  // namespace curvista
