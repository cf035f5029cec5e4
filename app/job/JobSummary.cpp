#include "JobSummary.h"

#include <cstdio>

#include "JobReport.h"

namespace curvista {

std::vector<std::string> JobSummaryLines(const SmoothingJobResult& result, double seconds) {
  std::string counts = "Obiekty: " + std::to_string(result.ShapesWritten) +
                       ", węzły wejściowe: " + std::to_string(result.VerticesIn) +
                       ", węzły wyjściowe: " + std::to_string(result.VerticesOut);
  // Records without points give no output shape; the user is told so.
  if (result.ShapesSkippedEmpty > 0)
    counts += ", pominięte puste obiekty: " + std::to_string(result.ShapesSkippedEmpty);
  if (result.RingsRepaired > 0)
    counts += ", naprawione pierścienie: " + std::to_string(result.RingsRepaired);
  if (result.LinesRepaired > 0)
    counts += ", naprawione linie: " + std::to_string(result.LinesRepaired);
  if (result.RingsDropped > 0)
    counts += ", pominięte pierścienie: " + std::to_string(result.RingsDropped);
  if (result.StretchesHeld > 0)
    counts += ", odcinki przytrzymane: " + std::to_string(result.StretchesHeld);
  char time[48];
  std::snprintf(time, sizeof time, ", czas: %.2f s", seconds);
  counts += time;
  // How far the smoothing moved the shapes: what a map's user checks first.
  if (result.ShapesWritten > 0 && result.MaxDeviation >= 0.0) {
    char deviation[64];
    std::snprintf(deviation, sizeof deviation, ", największe odchylenie: %.6g",
                  result.MaxDeviation);
    counts += deviation;
  }
  std::vector<std::string> lines{counts};
  if (result.BoundaryCrossings > 0)
    lines.push_back("przecięcia między granicami: " + std::to_string(result.BoundaryCrossings));
  if (result.LineCrossings > 0)
    lines.push_back("przecięcia między liniami: " + std::to_string(result.LineCrossings));
  // The neighbours share one boundary in Z and M too: which input's values
  // it has is the user's to know.
  if (result.MeasuresDisagreeing > 0)
    lines.push_back("wierzchołki o różnych Z/M: " + std::to_string(result.MeasuresDisagreeing) +
                    " (przyjęto pierwsze)");
  // Shapes the bound could not hold: the user must not take it for kept.
  if (result.ShapesOverBound > 0)
    lines.push_back("obiekty ponad dopuszczalne odchylenie: " +
                    std::to_string(result.ShapesOverBound));
  if (result.ReportRows >= 0)
    lines.push_back(JobReportSummaryLine(result.ReportPath, result.ReportRows));
  return lines;
}

}  // namespace curvista
