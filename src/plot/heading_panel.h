// The picture's heading: the profile's name, and the key to the trace.
#ifndef PROFILE2PATTERN_PLOT_HEADING_PANEL_H_
#define PROFILE2PATTERN_PLOT_HEADING_PANEL_H_

#include <cstdio>

#include "plot/trace_panel.h"

namespace profile2pattern {

// Writes name (any bytes) as the picture's title, set smaller when long
// and shortened in its middle when still too long.  A failed write shows
// in ferror(svg).
void put_title(FILE* svg, const char* name);

// Writes the key to the trace's marks: a swatch and its words for each
// kind of mark that contents says the trace holds.  A failed write shows in
// ferror(svg).
void put_key(FILE* svg, const trace_contents& contents);

}  // namespace profile2pattern

#endif  // PROFILE2PATTERN_PLOT_HEADING_PANEL_H_
