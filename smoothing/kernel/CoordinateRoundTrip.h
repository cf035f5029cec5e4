#pragma once
// The coordinate that a number gives back after it was written into the
// geometry text (15 significant digits) and read again, computed without
// the text.

#include <span>
#include <vector>

#include "GisTypes.h"
#include "SmoothKernel.h"

namespace curvista {

// For a finite v whose 15-digit rounding is written in fixed notation, puts
// in out the double that reading FormatCoordinate(v)'s text gives and
// returns true. Returns false, leaving out alone, for every other value
// (zero apart: it is written "0" and read as +0); the caller then goes
// through the text.
//
// Why it is exact: the text holds the decimal R * 10^(e - 14), R the
// correctly rounded 15-digit integer of |v|, and reading it rounds that
// decimal correctly, whatever its spelling (trailing zeros dropped or not).
// R < 2^53 and 10^(14 - e) <= 10^18 are exact doubles, so one IEEE division
// rounds the same decimal correctly too.
bool RoundTripCoordinate(double v, double& out);

// RoundTripCoordinate for X and Y of every vertex of run, into out (resized
// to the run). False when any coordinate has to go through the text; out is
// then of no use.
bool RoundTripRun(std::span<const TSmoothVertex> run, std::vector<GeoPoint>& out);

}  // namespace curvista
