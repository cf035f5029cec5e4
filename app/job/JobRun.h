#pragma once
// The one smoothing job, for every format and both front ends: a source
// read through a JobReader, smoothed by the line or polygon procedures, and
// each shape written through a JobWriter the moment it is made, in the
// order of the source, with the procedures' bounded read-ahead (the
// coverage procedures hold the layer they need). The shapefile reader and
// writer are our own storage's; the GDAL ones live in the GDAL module,
// which calls this same function. The figures and so the summary lines
// come from here on every path.

#include "SmoothingHost.h"
#include "SmoothingSettings.h"

namespace curvista {

class JobReader;
class JobReport;
class JobWriter;
struct SmoothingJobResult;

// What the job needs of whoever drives it besides the procedures' host
// (events, messages, the gauge).
class JobHost : public SmoothingHost {
 public:
  using SmoothingHost::SmoothingHost;

  // Around the smoothing procedures (the window blinks its caption, the
  // command line ends its progress line).
  virtual void TimerOn() {}
  virtual void TimerOff() {}
  // Whether the output's shapes stay in memory until the run ends, for a
  // view that may draw them meanwhile. Each shape is written to the
  // output's new files as soon as it is made; a host that shows the output
  // only once it is saved lets the job free the shape then, which keeps a
  // large output out of memory.
  virtual bool KeepOutputInMemory() const { return true; }
  // The user asked the job to stop; asked once more right before the only
  // write under the output's name, so that a stop asked for late in the
  // smoothing still leaves the previous output as it was.
  virtual bool StopRequested() { return false; }
};

// Runs the job: the degree and the source's kind checked, the output
// checked against the source (writer.Check), the source read ahead
// (reader.Prepare), the output begun, every record smoothed and put, the
// source's end checked, and the output committed. Throws SmoothingStopped
// when the host stopped the run (also when asked right before the commit),
// EGIS_Exception or std::runtime_error naming the file on every other
// failure; the host's timer is switched off again in every case.
// With a report, every record mended or left out gets a row (JobReport.h),
// named as the reader names it.
SmoothingJobResult RunJob(JobReader& reader, JobWriter& writer, const SmoothingSettings& settings,
                          JobHost& host, JobReport* report = nullptr);

}  // namespace curvista
