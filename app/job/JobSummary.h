#pragma once
// The figures of a finished run as the user reads them, in both front ends:
// the command line prints these lines after its end message, the window
// shows them beside its end message.

#include <string>
#include <vector>

#include "SmoothingJob.h"

namespace curvista {

// "Obiekty: 5, węzły wejściowe: 44, węzły wyjściowe: 176, czas: 0.01 s",
// with the counts the user should know of (empty shapes skipped, rings
// repaired) before the time, then one line per further figure (crossings
// between shared boundaries, or between lines) when there is any.
std::vector<std::string> JobSummaryLines(const SmoothingJobResult& result, double seconds);

}  // namespace curvista
