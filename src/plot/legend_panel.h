// The legend: the run's figures as the report gives them, and notes.
#ifndef PROFILE2PATTERN_PLOT_LEGEND_PANEL_H_
#define PROFILE2PATTERN_PLOT_LEGEND_PANEL_H_

#include <cstdint>
#include <cstdio>

#include "plot/svg_writer.h"
#include "report/run_outcome.h"

namespace profile2pattern {

// The most note lines the legend holds: a run adds at most nine.
constexpr int32_t max_legend_notes = 10;

// The legend's notes, one line each, in the order they were added.
struct legend_notes {
  label_text lines[max_legend_notes];
  int32_t count;
};

// Adds line (cut as format_label cuts) to notes.  When notes is full, its
// last line says that notes were left out instead.
void add_note(legend_notes& notes, const char* line);

// Writes the legend of the run summary describes, with its notes, adding
// its own to them first.  A failed write shows in ferror(svg).
void put_legend(FILE* svg, const run_outcome& summary, legend_notes& notes);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLOT_LEGEND_PANEL_H_
