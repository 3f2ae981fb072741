// Draws the picture of a run: the delay trace with its losses and JBM delay,
// the late-loss curve, and a legend, as a self-contained SVG 1.1 file.
#include "plot/plot_writer.h"

#include <cinttypes>

#include "plot/curve_panel.h"
#include "plot/heading_panel.h"
#include "plot/legend_panel.h"
#include "plot/plot_layout.h"
#include "plot/svg_writer.h"
#include "plot/trace_panel.h"

namespace profile2pattern {

// Writes the SVG from its header to its closing tag, handing the stream from panel to panel. SVG
// paints in document order, so the white ground comes before the panels. The facts are derived
// once and shared; placed carries label boxes from the trace to the curve, and notes go from the
// curve to the legend, which writes them and so comes last.
bool write_plot(FILE* svg, const run_outcome& summary,
                const delay_envelope& envelope,
                const delay_histogram& histogram) {
  // A run without a profile name gets an empty title.
  const char* name =
      summary.profile_name != nullptr ? summary.profile_name : "";
  const run_facts facts = facts_of(summary, envelope, histogram);
  std::fprintf(svg,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
               "width=\"%" PRId32 "\" height=\"%" PRId32
               "\" viewBox=\"0 0 %" PRId32 " %" PRId32
               "\" font-family=\"sans-serif\" font-size=\"13\">\n",
               picture_width, picture_height, picture_width, picture_height);
  put(svg, "<title>");
  put_escaped(svg, name);
  put(svg, "</title>\n");
  std::fprintf(
      svg, "<rect width=\"%" PRId32 "\" height=\"%" PRId32 "\" fill=\"%s\"/>\n",
      picture_width, picture_height, paper_colour);
  put_title(svg, name);
  put_key(svg, contents_of(summary, envelope, facts));
  placed_labels placed{};
  put_trace(svg, summary, envelope, facts, placed);
  legend_notes notes{};
  put_curve(svg, summary, histogram, facts, notes, placed);
  put_legend(svg, summary, notes);
  put(svg, "</svg>\n");
  // Buffered bytes may fail only when flushed; ferror also remembers failures of earlier writes.
  return std::fflush(svg) == 0 && std::ferror(svg) == 0;
}

}  // namespace profile2pattern
