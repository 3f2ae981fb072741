// Tests the legend's rows and notes that never overrun their room.
#include "plot/legend_panel.h"

#include <gtest/gtest.h>

#include "plot/panel_test_support.h"

namespace profile2pattern {

namespace {

// Fills notes and a run's summary by hand and looks for the resulting texts, once past the notes'
// capacity and once among the rows that put_legend writes.
TEST(AddNoteTest, SaysSoWhenMoreNotesComeThanTheLegendHolds) {
  legend_notes notes{};
  // Twelve calls for ten lines: the last line gives way to the message, the ninth keeps its text.
  for (int32_t k = 0; k < max_legend_notes + 2; ++k) add_note(notes, "note");
  EXPECT_EQ(notes.count, max_legend_notes);
  EXPECT_STREQ(notes.lines[max_legend_notes - 2].text, "note");
  EXPECT_STREQ(notes.lines[max_legend_notes - 1].text,
               "(more notes than the legend holds)");
}

TEST(PutLegendTest, GivesEachFigureARowAndExplainsTheJbmDelay) {
  static panel_run run;
  // One entry is -1 and one, 120, lies above 100: one lost and one late of ten, so both rates read
  // 10.000 %.
  gather(run, {20, 40, 40, 60, 80, -1, 100, 120, 20, 40}, 100);
  run.summary.target_given = true;
  run.summary.target_late_loss_rate = 1.0f;
  run.summary.entries_per_file = 4;
  legend_notes notes{};
  const std::string svg = bytes_written(
      [&notes](FILE* file) { put_legend(file, run.summary, notes); });
  for (const char* row :
       {">10</text>", ">10.000 % (1 packet)</text>",
        ">100 ms, given with -d</text>", ">target late loss</text>",
        ">1.000 %</text>", ">2 (1 frame per packet)</text>",
        ">4 entries, taken again</text>",
        ">No delay qualified for the target: the -d delay stays.</text>"}) {
    EXPECT_NE(svg.find(row), std::string::npos) << row;
  }
}

}  // namespace

}  // namespace profile2pattern
