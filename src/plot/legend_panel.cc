// The legend: the run's figures as the report gives them, and notes.
#include "plot/legend_panel.h"

#include "plot/plot_layout.h"

namespace profile2pattern {

namespace {

// Rows start this far below the legend's top and their labels this far
// right of its left edge; the notes follow a gap under the last row, and
// the box ends a margin under the last note's descent.
constexpr double first_row_offset = 26.0;
constexpr double row_label_inset = 16.0;
constexpr double notes_gap = 8.0;
constexpr double note_descent = 4.0;
constexpr double bottom_margin = 10.0;

// The most rows the legend has: one per figure.
constexpr int32_t max_legend_rows = 8;

// The label is kept as a pointer and has to outlive the row; rows_of passes string literals.
struct legend_row {
  const char* label;
  label_text value;
};

struct legend_rows {
  legend_row rows[max_legend_rows];
  int32_t count;
};

// A row beyond max_legend_rows is dropped without a sign. rows_of adds five rows in every run and
// up to three more for the target, the quality and the profile, which makes the full eight, so a
// further row needs a larger limit.
void add_row(legend_rows& rows, const char* label, const label_text& value) {
  if (rows.count < max_legend_rows) rows.rows[rows.count++] = {label, value};
}

// "1 packet", "2 packets".
label_text packets(uint32_t count) {
  return format_label("%s packet%s", grouped_text(count).text,
                      count == 1 ? "" : "s");
}

// Also taken with the row count itself: put_legend measures the notes from the baseline the next
// row would have.
double row_baseline(int32_t row) {
  return legend_top + first_row_offset + row * legend_row_height;
}

// How the JBM delay came about, adding the notes that explain it.
const char* jbm_delay_origin(const run_outcome& summary, legend_notes& notes) {
  // This stands unless a branch below replaces it, as when a target was given but no delay
  // qualified: the branch for that adds a note and leaves the words alone. The best quality is
  // tested first and so wins over the other origins.
  const char* how = "given with -d";
  if (summary.best_quality) {
    how = "chosen for the best quality";
  } else if (!summary.pattern_made) {
    how = "no pattern made";
    // Both openings run on into the closing note after them, so the notes have to be added in this
    // order.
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
  // Checked apart from the origin, as a delay from any source may be out of range. The negative
  // case needs its own test because a signed comparison with max_delay would not catch it: -1 as a
  // 32-bit unsigned number is 4294967295.
  if (summary.pattern_made && summary.jbm_delay < 0) {
    add_note(notes, "A negative JBM delay, compared as unsigned, is above");
    add_note(notes, "every delay: no packet is late.");
  } else if (summary.pattern_made && summary.jbm_delay > max_delay) {
    add_note(notes, "The JBM delay is above every delay a profile may hold:");
    add_note(notes, "no packet is late.");
  }
  return how;
}

// The figures of the run, a row each, adding the notes that explain them.
legend_rows rows_of(const run_outcome& summary, legend_notes& notes) {
  const int32_t processed = summary.processed_count;
  // Shared by the late loss and the distorted frames, whose figures are shown only when a pattern
  // was made.
  const label_text none = format_label("none: no pattern made");
  legend_rows rows{};
  add_row(rows, "packets taken",
          format_label("%s", grouped_text(processed).text));
  add_row(
      rows, "network loss",
      format_label("%s %% (%s)",
                   percent_text(summary.losses.network_lost, processed).text,
                   packets(summary.losses.network_lost).text));
  add_row(
      rows, "late loss",
      summary.pattern_made
          ? format_label("%s %% (%s)",
                         percent_text(summary.losses.late_lost, processed).text,
                         packets(summary.losses.late_lost).text)
          : none);
  const char* how = jbm_delay_origin(summary, notes);
  add_row(rows, "JBM delay",
          format_label("%s ms, %s", grouped_text(summary.jbm_delay).text, how));
  if (summary.target_given) {
    add_row(rows, "target late loss",
            format_label("%s %%",
                         percent_number(summary.target_late_loss_rate).text));
  }
  const auto frames = static_cast<int64_t>(distorted_frames(summary));
  add_row(rows, "distorted frames",
          summary.pattern_made
              ? format_label("%s (%s frame%s per packet)",
                             grouped_text(frames).text,
                             grouped_text(summary.frames_per_packet).text,
                             summary.frames_per_packet == 1 ? "" : "s")
              : none);
  // The model is read whenever a quality is present, so whoever sets quality has to set
  // quality_model too.
  if (summary.quality != nullptr) {
    // G.107 asks that a class other than the default be stated.
    const delay_class sensitivity = summary.quality_model->sensitivity;
    add_row(
        rows, "predicted quality",
        format_label("R %s, MOS %s%s%s", fixed_text(summary.quality->r, 2).text,
                     fixed_text(summary.quality->mos, 2).text,
                     sensitivity == delay_class::standard ? "" : ", class ",
                     sensitivity == delay_class::standard
                         ? ""
                         : delay_class_name(sensitivity)));
  }
  if (summary.entries_per_file > 0) {
    add_row(rows, "profile",
            format_label("%s entries, taken again",
                         grouped_text(summary.entries_per_file).text));
  }
  return rows;
}

}  // namespace

void add_note(legend_notes& notes, const char* line) {
  // When the notes are full, the last one gives way to the notice, so both it and the new line are
  // lost. The count stays at the limit, and further calls write the same notice again.
  if (notes.count == max_legend_notes) {
    notes.lines[max_legend_notes - 1] =
        format_label("(more notes than the legend holds)");
    return;
  }
  // The line goes through "%s" because notes may hold a percent sign, which must not be read as a
  // conversion.
  notes.lines[notes.count++] = format_label("%s", line);
}

void put_legend(FILE* svg, const run_outcome& summary, legend_notes& notes) {
  // Has to come first: it adds notes of its own, and the fitting and the height of the box below
  // depend on their final number.
  const legend_rows rows = rows_of(summary, notes);
  const double notes_top = row_baseline(rows.count) + notes_gap;
  // The notes that fit above the picture's margin; the last says so when
  // some do not.
  const auto fitting = static_cast<int32_t>(
      (legend_bottom_limit - bottom_margin - note_descent - notes_top) /
          note_line_height +
      1);
  if (notes.count > fitting && fitting > 0) {
    notes.count = fitting;
    notes.lines[fitting - 1] =
        format_label("(more notes than the legend holds)");
  }
  // Without notes the box closes under the last row, and the gap before the notes is not counted.
  const double bottom =
      notes.count > 0
          ? notes_top + (notes.count - 1) * note_line_height + note_descent
          : row_baseline(rows.count - 1) + note_descent;
  const label_text ground = format_label(" fill=\"%s\" stroke=\"%s\"",
                                         legend_colour, legend_frame_colour);
  // Written before the texts, since SVG paints later elements over earlier ones and the fill would
  // hide them.
  put_rectangle(svg, legend_left, legend_top, legend_width,
                bottom + bottom_margin - legend_top, ground.text);
  const label_text label_colour =
      format_label(" fill=\"%s\"", legend_label_colour);
  for (int32_t row = 0; row < rows.count; ++row) {
    const double y = row_baseline(row);
    put_label(svg, legend_left + row_label_inset, y, label_colour.text,
              rows.rows[row].label);
    put_label(svg, legend_value_left, y, "", rows.rows[row].value.text);
  }
  const label_text note_fill = format_label(" fill=\"%s\"", note_colour);
  for (int32_t line = 0; line < notes.count; ++line) {
    put_label(svg, legend_left + row_label_inset,
              notes_top + line * note_line_height, note_fill.text,
              notes.lines[line].text);
  }
}

}  // namespace profile2pattern
