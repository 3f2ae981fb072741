// The legend beside the late-loss curve: the run's figures as the report
// gives them, and notes on what the marks cannot say.
#include "plot/legend_panel.h"

#include "plot/plot_layout.h"

namespace profile2pattern {

namespace {

// Rows start this far below the legend's top and their labels this far
// right of its left edge; the notes follow a gap under the last row.
constexpr double first_row_offset = 26.0;
constexpr double row_label_inset = 16.0;
constexpr double notes_gap = 8.0;

// "1 packet", "2 packets".
label_text packets(uint32_t count) {
  return format_label("%s packet%s", integer_text(count).text,
                      count == 1 ? "" : "s");
}

double row_baseline(int32_t row) {
  return legend_top + first_row_offset + row * legend_row_height;
}

void put_legend_row(FILE* svg, int32_t row, const char* label,
                    const char* value) {
  const double y = row_baseline(row);
  const label_text attributes =
      format_label(" fill=\"%s\"", legend_label_colour);
  put_label(svg, legend_left + row_label_inset, y, attributes.text, label);
  put_label(svg, legend_value_left, y, "", value);
}

// How the JBM delay came about, adding the notes that explain it.
const char* jbm_delay_origin(const run_outcome& summary, legend_notes& notes) {
  const char* how = "given with -d";
  if (!summary.pattern_made) {
    how = "no pattern made";
    if (summary.jbm_delay_selected) {
      add_note(notes, "The target chose a JBM delay of 0 ms: the run ended");
    } else {
      add_note(notes, "No delay qualified for the target, and -d gave none:");
      add_note(notes, "at a JBM delay of 0 ms the run ended");
    }
    add_note(notes, "after the scan and made no pattern.");
  } else if (summary.jbm_delay_selected) {
    how = "chosen for the target";
  } else if (summary.target_given) {
    add_note(notes, "No delay qualified for the target: the -d delay stays.");
  }
  if (summary.pattern_made && summary.jbm_delay < 0) {
    add_note(notes, "A negative JBM delay, compared as unsigned, is above");
    add_note(notes, "every delay: no packet is late.");
  } else if (summary.pattern_made && summary.jbm_delay > max_delay) {
    add_note(notes, "The JBM delay is above every delay a profile may hold:");
    add_note(notes, "no packet is late.");
  }
  return how;
}

// The rows from the packets taken to the late loss; returns the next row.
int32_t put_loss_rows(FILE* svg, const run_outcome& summary) {
  const int32_t processed = summary.processed_count;
  int32_t row = 0;
  put_legend_row(svg, row++, "packets taken", integer_text(processed).text);
  label_text value = format_label(
      "%s %% (%s)", percent_text(summary.losses.network_lost, processed).text,
      packets(summary.losses.network_lost).text);
  put_legend_row(svg, row++, "network loss", value.text);
  value =
      summary.pattern_made
          ? format_label("%s %% (%s)",
                         percent_text(summary.losses.late_lost, processed).text,
                         packets(summary.losses.late_lost).text)
          : format_label("none: no pattern made");
  put_legend_row(svg, row++, "late loss", value.text);
  return row;
}

}  // namespace

void add_note(legend_notes& notes, const char* line) {
  if (notes.count == max_legend_notes) {
    notes.lines[max_legend_notes - 1] =
        format_label("(more notes than the legend holds)");
    return;
  }
  notes.lines[notes.count++] = format_label("%s", line);
}

void put_legend(FILE* svg, const run_outcome& summary, legend_notes& notes) {
  label_text value = format_label(" fill=\"%s\" stroke=\"%s\"", legend_colour,
                                  legend_frame_colour);
  put_rectangle(svg, legend_left, legend_top, legend_width, legend_height,
                value.text);
  int32_t row = put_loss_rows(svg, summary);
  const char* how = jbm_delay_origin(summary, notes);
  value = format_label("%s ms, %s", integer_text(summary.jbm_delay).text, how);
  put_legend_row(svg, row++, "JBM delay", value.text);
  if (summary.target_given) {
    value = format_label(
        "%s %%", significant_text(summary.target_late_loss_rate, 6).text);
    put_legend_row(svg, row++, "target late loss", value.text);
  }
  value =
      summary.pattern_made
          ? format_label(
                "%s (%s frame%s per packet)",
                integer_text(static_cast<int64_t>(distorted_frames(summary)))
                    .text,
                integer_text(summary.frames_per_packet).text,
                summary.frames_per_packet == 1 ? "" : "s")
          : format_label("none: no pattern made");
  put_legend_row(svg, row++, "distorted frames", value.text);
  if (summary.entries_per_file > 0) {
    value = format_label("%s entries, taken again",
                         integer_text(summary.entries_per_file).text);
    put_legend_row(svg, row++, "profile", value.text);
  }
  const double notes_top = row_baseline(row) + notes_gap;
  const label_text attributes = format_label(" fill=\"%s\"", note_colour);
  for (int32_t line = 0; line < notes.count; ++line) {
    put_label(svg, legend_left + row_label_inset,
              notes_top + line * note_line_height, attributes.text,
              notes.lines[line].text);
  }
}

}  // namespace profile2pattern
