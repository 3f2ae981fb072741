// Tests the picture of a run: what it says, how it escapes, how large it
// grows, and that real tools read and render it.
#include "plot/plot_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_file.h"

namespace profile2pattern {

namespace {

// How the run went, apart from its entries.
struct plot_settings {
  // Only the pointer is passed on, so the string must outlive the plot_of call that draws with it.
  const char* name = "profile.txt";
  // An entry equal to this delay is still on time: of the worked entries, 100 counts as on time
  // and 120 as late.
  int32_t jbm_delay = 100;
  bool pattern_made = true;
  // Picks the legend's wording: "chosen for the target" when true, "given with -d" when false.
  bool jbm_delay_selected = false;
  bool target_given = false;
  // In percent, not as a fraction: 3.0f appears in the legend as 3.000 %.
  float target = 0.0f;
  // 0 stands for a pass that did not go back to the profile's first line.
  int64_t entries_per_file = 0;
  int32_t shift = 0;
  // Turns missing packets into missing frames in the legend: one lost and one late packet at 2
  // frames each give 4.
  int32_t frames_per_packet = 1;
};

// Values are handed over in batches of this size, as a reading pass does.
constexpr int32_t value_batch = 4096;

// The two parts must describe the same run: the trace is drawn from the envelope, the late-loss
// curve from the histogram.
struct plot_state {
  delay_envelope envelope;
  delay_histogram histogram;
};

// Static storage keeps the large envelope off the stack. All pictures share the one state, so
// drawing a picture overwrites the run before it.
plot_state& shared_state() {
  static plot_state state;
  return state;
}

// Draws whatever shared_state holds at the time, so the caller fills that first. The loss counts
// come as arguments because they are not derived from the state, which lets a test set up a run
// too long to feed entry by entry. A failed write fails the test through EXPECT_TRUE, and the
// bytes are still returned.
std::string svg_of(const plot_settings& settings, int32_t count,
                   uint32_t network_lost, uint32_t late_lost) {
  run_outcome summary{};
  summary.profile_name = settings.name;
  summary.processed_count = count;
  summary.pattern_made = settings.pattern_made;
  summary.losses = {network_lost, late_lost};
  summary.frames_per_packet = settings.frames_per_packet;
  summary.jbm_delay = settings.jbm_delay;
  summary.jbm_delay_selected = settings.jbm_delay_selected;
  summary.target_given = settings.target_given;
  summary.target_late_loss_rate = settings.target;
  summary.entries_per_file = settings.entries_per_file;
  summary.shift = settings.shift;
  return bytes_written([&summary](FILE* svg) {
    EXPECT_TRUE(write_plot(svg, summary, shared_state().envelope,
                           shared_state().histogram));
  });
}

// The picture of count entries, entry k being value(k), counted as a run
// counts them.
template <typename value_type>
std::string plot_of(const plot_settings& settings, int32_t count,
                    value_type value) {
  // The envelope must be started with the whole count before any value arrives, since the count
  // decides which entries share a column.
  plot_state& state = shared_state();
  start_envelope(state.envelope, count);
  // Without this reset the delays of the picture before would be counted again, as the state
  // outlives the call.
  state.histogram = delay_histogram{};
  uint32_t network_lost = 0;
  uint32_t late_lost = 0;
  std::vector<int32_t> batch(value_batch);
  for (int32_t first = 0; first < count; first += value_batch) {
    // The last batch may be shorter: 7500 entries go over as 4096 and then 3404. A count of 0
    // skips the loop and leaves an empty run.
    const int32_t size = std::min(value_batch, count - first);
    for (int32_t k = 0; k < size; ++k) {
      const int32_t entry = value(first + k);
      batch[k] = entry;
      // A lost entry holds no delay, so its value must not be used as an index into counts.
      if (entry != lost_value) ++state.histogram.counts[entry];
      switch (classify_entry(entry, settings.jbm_delay)) {
        case entry_class::lost:
          ++network_lost;
          break;
        case entry_class::late:
          // Without a pattern no packet is dropped for being late, so the count stays 0 although
          // the entry's delay is in the histogram.
          if (settings.pattern_made) ++late_lost;
          break;
        case entry_class::on_time:
          break;
      }
    }
    add_to_envelope(state.envelope, batch.data(), static_cast<size_t>(size));
  }
  return svg_of(settings, std::max(count, 0), network_lost, late_lost);
}

// Passes the vector on by index. The lambda holds a reference to it, which is enough because the
// picture is finished before the call returns. An empty vector gives the picture of a run that
// took nothing.
std::string plot_of(const plot_settings& settings,
                    const std::vector<int32_t>& values) {
  return plot_of(settings, static_cast<int32_t>(values.size()),
                 [&values](int32_t k) { return values[k]; });
}

// At the default delay of 100 ms eight of these are on time, 120 is late and -1 is lost. Six
// different delays occur (20, 40, 60, 80, 100 and 120), which sets the number of steps in the
// curve.
const std::vector<int32_t> worked = {20, 40, 40, 60, 80, -1, 100, 120, 20, 40};

// A jittery profile's entry k: 60 ms and up, spikes, and a loss in 37.
int32_t jittery(int32_t k) {
  // The first loss is entry 5, so a run of six or more entries has one.
  if (k % 37 == 5) return lost_value;
  // Unsigned multiplication wraps by definition, so the spread comes out the same on each
  // platform. An entry depends on k alone, not on the batch it arrives in.
  const auto spread = static_cast<uint32_t>(k) * 2654435761u;
  // Ordinary delays run from 60 to 60 + 82 = 142 ms; entries at multiples of 211 may reach 142 +
  // 899 = 1041 ms. At a JBM delay of 142 ms only such spikes can be late.
  return 60 + static_cast<int32_t>(spread % 83) +
         (k % 211 == 0 ? static_cast<int32_t>(spread % 900) : 0);
}

// The element whose id is id, from its '<' to its '>'; empty when absent.
std::string element(const std::string& svg, const std::string& id) {
  // The space in front keeps an attribute whose longer name ends in "id" from matching.
  const size_t at = svg.find(" id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const size_t start = svg.rfind('<', at);
  // Ending at the first '>' works because the pictures escape that character inside attribute
  // values.
  return svg.substr(start, svg.find('>', at) - start + 1);
}

std::string path_data(const std::string& svg, const std::string& id) {
  const std::string path = element(svg, id);
  // The space before d is needed: without it the tail of id=" would match first and the id would
  // be returned as the path.
  const size_t start = path.find(" d=\"");
  if (start == std::string::npos) return "";
  return path.substr(start + 4, path.find('"', start + 4) - start - 4);
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes behind each match, so matches do not overlap. The part must not be empty,
  // or the position would stand still. An absent path, read as an empty string, counts 0.
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

TEST(WritePlotTest, EscapesTheNameInTheTitleAndTheHeading) {
  // Markup characters, a control character, a byte that is not UTF-8, an
  // overlong '/', a surrogate and U+FFFF are all escaped or replaced; a
  // real two-byte character stays.
  plot_settings settings;
  settings.name =
      "a<b>&\"c\"'d\x01\xff\xc3\xa4\xc0\xaf\xed\xa0\x80\xef\xbf\xbf.txt";
  const std::string svg = plot_of(settings, worked);
  // Bad bytes are replaced one by one: the control character and 0xFF give two marks before the
  // two-byte character; after it the overlong pair gives two, the surrogate three and U+FFFF
  // three, eight in all.
  const std::string shown =
      "a&lt;b&gt;&amp;&quot;c&quot;&apos;d&#xFFFD;&#xFFFD;\xc3\xa4&#xFFFD;"
      "&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;.txt";
  EXPECT_NE(svg.find("<title>" + shown + "</title>"), std::string::npos);
  EXPECT_NE(svg.find("<text x=\"40\" y=\"30\" font-family=\"monospace\" "
                     "font-size=\"18\" font-weight=\"bold\">" +
                     shown + "</text>"),
            std::string::npos);
  // The name may appear in more places than the two above; none of them may hold it unescaped.
  EXPECT_EQ(svg.find("a<b"), std::string::npos);
}

TEST(WritePlotTest, SetsALongNameSmallerAndShortensOneThatStillDoesNotFit) {
  struct name_case {
    std::string name;
    std::string heading;  // the title's size and text
  };
  // 100 characters at 18 px take 100 * 0.6 * 18 = 1080 px of the 1120 px the title has, so the
  // size stays.
  const std::string as_is = "/" + std::string(99, 'a');
  // 119 characters would take 1142 px at 16 px but 1071 px at 15 px, so 15 is the largest whole
  // size that fits.
  const std::string smaller = as_is + std::string(19, 'b');
  const name_case cases[] = {
      {as_is, "font-size=\"18\" font-weight=\"bold\">" + as_is + "</text>"},
      {smaller, "font-size=\"15\" font-weight=\"bold\">" + smaller + "</text>"},
      // 205 characters; 155 fit at 12 px: 51 from the start, an ellipsis,
      // 103 from the end.
      {"/" + std::string(100, 'a') + std::string(100, 'b') + ".txt",
       "font-size=\"12\" font-weight=\"bold\">/" + std::string(50, 'a') +
           "&#x2026;" + std::string(99, 'b') + ".txt</text>"},
  };
  for (const name_case& c : cases) {
    plot_settings settings;
    // c belongs to the cases array, so the pointer stays valid while the picture is drawn.
    settings.name = c.name.c_str();
    const std::string svg = plot_of(settings, worked);
    EXPECT_NE(svg.find(c.heading), std::string::npos) << c.name.size();
    EXPECT_NE(svg.find("<title>" + c.name + "</title>"), std::string::npos);
  }
}

TEST(WritePlotTest, WritesTheLegendAsTheReportRoundsIt) {
  // 1 late in 64 is 1.5625 %: the report's %.3f makes it 1.562.
  std::vector<int32_t> values(64, 30);
  // Above the default JBM delay of 100 ms, and so the one late packet.
  values[10] = 200;
  plot_settings settings;
  std::string svg = plot_of(settings, values);
  EXPECT_NE(svg.find(">64</text>"), std::string::npos);
  EXPECT_NE(svg.find(">0.000 % (0 packets)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">1.562 % (1 packet)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">100 ms, given with -d</text>"), std::string::npos);
  EXPECT_NE(svg.find(">1 (1 frame per packet)</text>"), std::string::npos);
  // No target was given, so the legend must leave out the whole row, label included.
  EXPECT_EQ(svg.find("target late loss"), std::string::npos);

  // Now one packet is lost and one, still at 200 ms, is late. Both rates read 1.562 %, and two
  // missing packets of 2 frames make the 4 frames checked below.
  values[11] = lost_value;
  settings.jbm_delay = 142;
  settings.jbm_delay_selected = true;
  settings.target_given = true;
  settings.target = 3.0f;
  settings.frames_per_packet = 2;
  svg = plot_of(settings, values);
  EXPECT_NE(svg.find(">1.562 % (1 packet)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">142 ms, chosen for the target</text>"),
            std::string::npos);
  EXPECT_NE(svg.find(">target late loss</text>"), std::string::npos);
  EXPECT_NE(svg.find(">3.000 %</text>"), std::string::npos);
  EXPECT_NE(svg.find(">4 (2 frames per packet)</text>"), std::string::npos);
}

TEST(WritePlotTest, MarksEachPacketOfAShortRun) {
  const std::string svg = plot_of(plot_settings{}, worked);
  // Eight packets on time, the one of 120 ms late, the sixth lost; columns
  // of 108 px, delays from 0 to 140 ms over 292 px, a mark 5 px tall.
  EXPECT_EQ(count_of(path_data(svg, "on-time"), "M"), 8u);
  // The eighth packet's middle is at 80 + 7.5 * 108 = 890. Its 120 ms lie at 388 - 120 / 140 * 292
  // = 137.7, and the mark reaches 2.5 px to each side of that.
  EXPECT_EQ(path_data(svg, "late"), "M890 140.2V135.2");
  // The sixth packet's middle is at 80 + 5.5 * 108 = 674. The mark fills the whole 12 px of the
  // strip, from its bottom at 72 upwards, because the column's single packet is lost.
  EXPECT_EQ(path_data(svg, "lost"), "M674 72v-12");
  EXPECT_EQ(path_data(svg, "late-share"), "M890 88v-12");
  // 100 ms on the same axis: 388 - 100 / 140 * 292 = 179.4.
  EXPECT_NE(element(svg, "trace-jbm").find(" y1=\"179.4\""), std::string::npos);
  // A column per packet: no band apart from its mark.
  EXPECT_EQ(element(svg, "on-time-tails"), "");
  // Steps of the late-loss curve: one per delay that occurs.
  EXPECT_EQ(count_of(path_data(svg, "curve"), "H"), 6u);
}

TEST(WritePlotTest, DrawsEveryCaseWithOnlyFiniteNumbersAndOwnParts) {
  struct drawn_case {
    const char* label;
    plot_settings settings;
    std::vector<int32_t> values;
    // A part that begins with '>' must open its element's text, so a match in the middle of a
    // longer label does not count.
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  plot_settings no_pattern;
  // With no pattern made the legend still shows the delay, as "0 ms, no pattern made", but no JBM
  // line may be drawn.
  no_pattern.jbm_delay = 0;
  no_pattern.pattern_made = false;
  no_pattern.target_given = true;
  no_pattern.target = 99.0f;
  plot_settings negative;
  // Compared as unsigned, a negative delay is larger than any real one: no packet is late, and
  // there is no place on the axis for a line.
  negative.jbm_delay = -5;
  plot_settings beyond;
  // Past max_delay, so facts_of reports no line and nothing counts as late.
  beyond.jbm_delay = 5000;
  plot_settings tiny_target;
  tiny_target.target_given = true;
  // So small a rate cannot be placed on the curve's axis; the legend has to say so in place of the
  // line.
  tiny_target.target = 1e-30f;
  plot_settings huge_target = tiny_target;
  huge_target.target = 500.0f;
  plot_settings odd_target = tiny_target;
  // Read at run time. The value must not reach a coordinate, which the search for "nan" below
  // would reveal.
  odd_target.target = std::strtof("nan", nullptr);
  const drawn_case cases[] = {
      {"nothing taken", {}, {}, {">no packet taken</text>"}, {"id=\"curve\""}},
      {"one packet", {}, {20}, {"id=\"curve\""}, {}},
      {"every packet lost",
       {},
       std::vector<int32_t>(50, lost_value),
       {">no packet arrived: no late-loss curve</text>",
        ">every packet was lost in the network: no delay to show</text>"},
       {"id=\"curve\""}},
      {"every delay 0",
       {},
       std::vector<int32_t>(50, 0),
       {">every delay is 0 ms: no packet is late at any JBM delay</text>"},
       {"id=\"curve\""}},
      {"every delay equal",
       {},
       std::vector<int32_t>(50, 70),
       {"id=\"curve\"", ">JBM delay 100 ms: no packet late</text>"},
       {}},
      {"no pattern made",
       no_pattern,
       worked,
       {"id=\"curve\"", ">0 ms, no pattern made</text>",
        ">none: no pattern made</text>"},
       {"id=\"trace-jbm\"", "id=\"curve-jbm\"", "id=\"late\""}},
      {"negative JBM delay",
       negative,
       worked,
       {">-5 ms, given with -d</text>",
        "every delay: no packet is late.</text>"},
       {"id=\"trace-jbm\"", "id=\"late\""}},
      {"JBM delay past every delay",
       beyond,
       worked,
       {">5 000 ms, given with -d</text>"},
       {"id=\"trace-jbm\"", "id=\"late\""}},
      {"target below the axis",
       tiny_target,
       worked,
       {">The target lies off the rate axis.</text>"},
       {"id=\"target\""}},
      {"target above 100 %",
       huge_target,
       worked,
       {">The target lies off the rate axis.</text>"},
       {"id=\"target\""}},
      {"target not a number", odd_target, worked, {}, {"id=\"target\""}},
  };
  const std::regex font_family("font-family=\"([^\"]*)\"");
  for (const drawn_case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string svg = plot_of(c.settings, c.values);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0),
              0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // Lower case catches both spellings that printf has for values that are not finite.
    std::string lower = svg;
    // tolower takes the value of an unsigned char; a negative char from a UTF-8 name would be out
    // of its range.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char byte) { return std::tolower(byte); });
    // The first two show a coordinate that is not finite, the others a reference, a script or a
    // style sheet in a file meant to stand alone. The whole picture is searched, labels too, so a
    // new note holding a word such as "information" fails here.
    for (const char* never : {"nan", "inf", "href", "<script", "<image", "url(",
                              "<!doctype", "<style"}) {
      EXPECT_EQ(lower.find(never), std::string::npos) << never;
    }
    for (auto match = std::sregex_iterator(svg.begin(), svg.end(), font_family);
         match != std::sregex_iterator(); ++match) {
      const std::string family = (*match)[1];
      EXPECT_TRUE(family == "sans-serif" || family == "monospace") << family;
    }
    for (const std::string& part : c.present) {
      EXPECT_NE(svg.find(part), std::string::npos) << part;
    }
    for (const std::string& part : c.absent) {
      EXPECT_EQ(svg.find(part), std::string::npos) << part;
    }
  }
}

TEST(WritePlotTest, KeepsHugeRunsSmall) {
  // 20,000,000 entries through the envelope, as a run hands them over.
  std::string svg = plot_of(plot_settings{}, 20000000, jittery);
  // The size must follow the columns and the delays that occur, not the 20,000,000 entries.
  EXPECT_LT(svg.size(), 200000u);
  const auto columns = static_cast<size_t>(envelope_columns);
  EXPECT_GE(count_of(path_data(svg, "on-time"), "M"), columns);
  EXPECT_EQ(count_of(path_data(svg, "on-time-tails"), "M"), columns);
  // The curve takes at most one step for each delay the histogram can count.
  EXPECT_LE(count_of(path_data(svg, "curve"), "H"),
            static_cast<size_t>(histogram_size));
  EXPECT_NE(svg.find(">20 000 000</text>"), std::string::npos);
  // 20,000,000 entries over 1080 columns are 18,518.5 to a column, so the columns hold one of two
  // whole numbers.
  EXPECT_NE(svg.find(">Each column of pixels holds 18 518 or 18 519 packets: "),
            std::string::npos);
  // The middle 90 % of each column's delays reach past the JBM delay: the
  // on-time part of its band ends at the line, where its late part starts,
  // and its tails go on below and above; every column has losses and late
  // packets.
  const std::string line = element(svg, "trace-jbm");
  // The height is cut out as the characters written, so that it can be matched in the path data
  // without rounding.
  const size_t y_start = line.find(" y1=\"") + 5;
  const std::string line_y =
      line.substr(y_start, line.find('"', y_start) - y_start);
  EXPECT_EQ(count_of(path_data(svg, "late-tails"), "M"), columns);
  // "V" before the height finds bands that end at the line; the same height followed by "V" finds
  // those that start there.
  EXPECT_EQ(count_of(path_data(svg, "on-time"), "V" + line_y), columns);
  EXPECT_EQ(count_of(path_data(svg, "late"), " " + line_y + "V"), columns);
  EXPECT_EQ(count_of(path_data(svg, "lost"), "M"), columns);
  EXPECT_EQ(count_of(path_data(svg, "late-share"), "M"), columns);

  // The largest count there is, gathered column by column: every column
  // with delays of 40 to 1999 ms and, but the first, 5 % lost.
  plot_state& state = shared_state();
  // Must come before column_start, which works out the columns' bounds from the count set here.
  start_envelope(state.envelope, INT32_MAX);
  state.histogram = delay_histogram{};
  for (int32_t column = 0; column < envelope_columns; ++column) {
    const auto size =
        static_cast<uint32_t>(column_start(state.envelope, column + 1) -
                              column_start(state.envelope, column));
    // Multiplied before dividing, so that the highest delay climbs evenly from 40 in the first
    // column to max_delay in the last, column 1079.
    const auto highest =
        static_cast<int16_t>(40 + column * (max_delay - 40) / 1079);
    state.envelope.lowest[column] = 40;
    state.envelope.highest[column] = highest;
    state.envelope.lost[column] = column == 0 ? 0 : size / 20;
    // The bins between the lowest delay's and the highest's are the
    // column's own: empty but for these two.
    std::fill(std::begin(state.envelope.bins[column]),
              std::end(state.envelope.bins[column]), 0u);
    // Holds back one packet for the highest delay. In the first column both delays are 40, so the
    // increment below brings the same bin back up to the column's full size.
    state.envelope.bins[column][delay_bin(40)] =
        size - state.envelope.lost[column] - 1;
    ++state.envelope.bins[column][delay_bin(highest)];
  }
  // Set by hand because no entry went through add_to_envelope.
  state.envelope.taken = INT32_MAX;
  state.histogram.counts[40] = 2000000000;
  // With 40 above, each delay from 40 to max_delay now occurs, so the curve below has max_delay -
  // 39 steps.
  for (int32_t delay = 41; delay <= max_delay; ++delay) {
    state.histogram.counts[delay] = 1000;
  }
  svg = svg_of(plot_settings{}, INT32_MAX, 107000000, 0);
  EXPECT_LT(svg.size(), 200000u);
  // Each column's lowest delay is 40, under the JBM delay of 100, so none lacks an on-time mark.
  EXPECT_EQ(count_of(path_data(svg, "on-time"), "M"), columns);
  // One fewer than the columns, since the first was given no loss.
  EXPECT_EQ(count_of(path_data(svg, "lost"), "M"), columns - 1);
  EXPECT_EQ(count_of(path_data(svg, "curve"), "H"),
            static_cast<size_t>(max_delay - 39));
  // Packet labels of 13 characters fit five to the trace, not ten.
  EXPECT_NE(svg.find(">2 000 000 000</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">200 000 000</text>"), std::string::npos);
}

TEST(WritePlotTest, MarksWhereTheProfileStartsAgain) {
  struct wrap_case {
    int64_t entries_per_file;
    int32_t shift;
    int32_t count;
    // 0 means that no group of marks may be drawn at all, not that an empty one is.
    size_t marks;
    std::string first_mark;  // the first line, or the note instead
  };
  // Marks run from the top of the loss strip, 60, to the bottom of the trace, 388. The first
  // stands after entries_per_file - shift entries: 80 + 7 / 40 * 1080 = 269, and 80 + 10 / 25 *
  // 1080 = 512 for the second case.
  const wrap_case cases[] = {
      // After 10 - 3 entries, then every 10: at 7, 17, 27, 37 of 40.
      {10, 3, 40, 4, "<line x1=\"269\" y1=\"60\" x2=\"269\" y2=\"388\"/>"},
      // A shift of the whole file starts at the first line.
      {10, 10, 25, 2, "<line x1=\"512\" y1=\"60\" x2=\"512\" y2=\"388\"/>"},
      {10, 0, 20000, 0,
       ">The profile repeats every 10 packets: too often to mark.</text>"},
      {10, 3, 20000, 0,
       ">The profile starts again after 7 packets, then every 10 packets: "
       "too often to mark.</text>"},
      // The pass never went back to the first line.
      {0, 0, 40, 0, ""},
  };
  for (const wrap_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries_per_file << " per file, shift "
                                    << c.shift << ", " << c.count);
    plot_settings settings;
    settings.entries_per_file = c.entries_per_file;
    settings.shift = c.shift;
    const std::string svg = plot_of(settings, c.count, jittery);
    // The tag is left open in the search because more attributes may follow the id.
    const size_t group = svg.find("<g id=\"wraps\"");
    if (c.marks == 0) {
      EXPECT_EQ(group, std::string::npos);
    } else {
      // An assertion, not an expectation: the position is used for cutting out the group next.
      ASSERT_NE(group, std::string::npos);
      const std::string lines =
          svg.substr(group, svg.find("</g>", group) - group);
      EXPECT_EQ(count_of(lines, "<line "), c.marks);
    }
    if (!c.first_mark.empty()) {
      EXPECT_NE(svg.find(c.first_mark), std::string::npos);
    }
    // The note must stand in for marks left out, and be absent both when marks are drawn and when
    // the profile did not repeat.
    EXPECT_EQ(svg.find("too often to mark") != std::string::npos,
              c.marks == 0 && c.entries_per_file > 0);
  }
}

// FNV-1a of 64 bits: a short name for a long picture.
uint64_t fingerprint(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    // The byte is mixed in before the multiplication, which wraps modulo 2^64. The cast matters:
    // where char is signed, a byte from 0x80 up would otherwise set the upper bits as well and
    // change the result.
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  return hash;
}

TEST(WritePlotTest, DrawsTheSameBytesOnEveryPlatform) {
  // Pictures drawn on Linux x86-64: a processor or C library that rounds
  // another way (a fused multiply-add, a pow a unit off) moves coordinates.
  plot_settings chosen;
  // The largest delay jittery gives apart from its spikes, so only spikes are late.
  chosen.jbm_delay = 142;
  chosen.jbm_delay_selected = true;
  chosen.target_given = true;
  chosen.target = 3.0f;
  chosen.entries_per_file = 1000;
  plot_settings given;
  given.target_given = true;
  given.target = 0.01f;
  const struct {
    plot_settings settings;
    int32_t count;
    // Any change to the bytes drawn changes this value, so an intended change to the picture needs
    // new values here.
    uint64_t fingerprint;
  } cases[] = {
      {{}, 10, 0x00af5cd083da6236u},
      {chosen, 7500, 0x67d5e57c3b704c2cu},
      {given, 123457, 0x5d490404811c6081u},
  };
  // The counts cover columns wider than a pixel (10 packets), columns of 6 or 7 packets (7500) and
  // columns of over a hundred (123457).
  for (const auto& c : cases) {
    EXPECT_EQ(fingerprint(plot_of(c.settings, c.count, jittery)), c.fingerprint)
        << "of " << c.count;
  }
}

TEST(WritePlotTest, ReportsAFailedWrite) {
  plot_state& state = shared_state();
  // An empty run still writes a header, a legend and a closing tag, which is enough to meet the
  // failure.
  start_envelope(state.envelope, 0);
  state.histogram = delay_histogram{};
  run_outcome summary{};
  summary.profile_name = "profile.txt";
  summary.pattern_made = true;
  summary.frames_per_packet = 1;
  summary.jbm_delay = 100;
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no /dev/full";
#endif
  // Writes to this device fail as on a full disk. The stream buffers, so the error may show only
  // when write_plot flushes.
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(write_plot(full, summary, state.envelope, state.histogram));
  std::fclose(full);
}

// Sets LC_NUMERIC to a locale whose decimal point is a comma: an installed
// one, or else one localedef builds into folder.  Returns false when there
// is none to be had.
bool use_comma_locale(const std::filesystem::path& folder) {
  // Systems spell locale names differently, so several are tried; the last is in the form Windows
  // uses.
  for (const char* name :
       {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
        "ru_RU.UTF-8", "German_Germany.1252"}) {
    // setlocale returns null and changes nothing for an unknown name. On success the locale stays
    // set, and the caller has to put it back.
    if (std::setlocale(LC_NUMERIC, name) != nullptr) return true;
  }
#if defined(_WIN32)
  static_cast<void>(folder);
  return false;
#else
  const std::string build = "localedef -i de_DE -f UTF-8 '" +
                            (folder / "de_DE.UTF-8").string() +
                            "' >/dev/null 2>&1";
  // A missing localedef also ends here, since the shell then returns a status other than 0.
  if (std::system(build.c_str()) != 0) return false;
  // Makes the C library look for locales in folder; the variable stays set for the rest of the
  // process.
  setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
#endif
}

TEST(WritePlotTest, WritesTheSameBytesInALocaleWithADecimalComma) {
  plot_settings settings;
  settings.target_given = true;
  settings.target = 2.5f;
  // Drawn before the locale changes, to have bytes with a decimal point to compare with.
  const std::string in_c_locale = plot_of(settings, 7500, jittery);
  const std::filesystem::path folder = make_temporary_folder();
  const bool comma_locale = use_comma_locale(folder);
  std::string in_other_locale;
  if (comma_locale) {
    // Shows that the locale took effect; otherwise two pictures with points would agree and prove
    // nothing.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    in_other_locale = plot_of(settings, 7500, jittery);
    // Put back at once: later tests in this process read coordinates with std::stod, which follows
    // LC_NUMERIC.
    std::setlocale(LC_NUMERIC, "C");
  }
  // Comes before the skip, which leaves the test and would leave the folder behind.
  std::filesystem::remove_all(folder);
  if (!comma_locale) {
    GTEST_SKIP() << "no locale with a decimal comma, and localedef made none";
  }
  EXPECT_EQ(in_other_locale, in_c_locale);
}

// A box in px that a label takes, or that a frame bounds.
struct area {
  // y grows downwards, so top is the smaller number.
  double left, top, right, bottom;
  // Names the area in failure messages; read_layout also takes an empty name to mean that there is
  // no area.
  std::string what;
};

// A straight line the picture draws, which no label may cover.
struct stroke {
  // The ends may come in either order; covers sorts them.
  double x1, y1, x2, y2;
  std::string what;
};

// Returns the raw value between the quotes, entities included. An absent attribute and an empty
// one both give "", so callers cannot tell them apart.
std::string attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return tag.substr(start, tag.find('"', start) - start);
}

// An absent attribute reads as 0, SVG's own default for x and y. A value that does not start with
// a number makes std::stod throw.
double number_in(const std::string& tag, const std::string& name) {
  const std::string value = attribute(tag, name);
  return value.empty() ? 0.0 : std::stod(value);
}

// The characters a reader sees in a text element's content: tags left
// out, an entity or a UTF-8 sequence one character.
size_t shown_characters(const std::string& content) {
  size_t count = 0;
  for (size_t k = 0; k < content.size(); ++k) {
    const char c = content[k];
    if (c == '<') {
      // Jumps to the tag's end, and the loop's own step moves past it. This needs complete tags,
      // and complete entities in the next branch.
      k = content.find('>', k);
    } else if (c == '&') {
      k = content.find(';', k);
      ++count;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are passed over, so a two-byte
      // character counts once, at its first byte.
      ++count;
    }
  }
  return count;
}

// Where a text element's glyphs reach: 7.2 px a character at 13 px (8 in
// bold, 0.6 of the size in monospace), from 0.8 of the size above the
// baseline to 0.25 below; a title read upwards turns that box.
area text_area(const std::string& tag, const std::string& content) {
  // Text without a size of its own takes the 13 px set on the svg element.
  const std::string size_text = attribute(tag, "font-size");
  const double size = size_text.empty() ? 13.0 : std::stod(size_text);
  double advance = attribute(tag, "font-weight") == "bold" ? 8.0 : 7.2;
  advance *= size / 13.0;
  // Comes last because it replaces the sans-serif advance, bold or not: monospace glyphs keep
  // their width in bold.
  if (attribute(tag, "font-family") == "monospace") advance = 0.6 * size;
  const double width = static_cast<double>(shown_characters(content)) * advance;
  const std::string anchor = attribute(tag, "text-anchor");
  const double shift = anchor == "middle" ? width / 2
                       : anchor == "end"  ? width
                                          : 0.0;
  const std::string transform = attribute(tag, "transform");
  // Rotated by -90 degrees, the text runs upwards: its width becomes the box's height and its
  // ascent points left. "delay (ms)" at 14 px is 77.5 px wide, so with its middle at y 238 it
  // reaches from 199.2 to 276.8.
  if (!transform.empty()) {
    double x = 0;
    double y = 0;
    // Expects the two numbers parted by a space, as put_vertical_title writes them.
    std::sscanf(transform.c_str(), "translate(%lf %lf)", &x, &y);
    return {x - 0.8 * size, y - width + shift, x + 0.25 * size, y + shift,
            content};
  }
  const double x = number_in(tag, "x") - shift;
  const double y = number_in(tag, "y");
  return {x, y - 0.8 * size, x + width, y + 0.25 * size, content};
}

// The labels of svg, each with the white ground laid under it, and the
// lines they must leave in sight: JBM and target lines, wraps, ticks,
// frames and the curve (grid lines, drawn faint, may go under a label).
void read_layout(const std::string& svg, std::vector<area>& labels,
                 std::vector<stroke>& lines) {
  const area none{0, 0, 0, 0, ""};
  // Holds the white box from its rectangle until the label that follows it; an empty name means
  // none is waiting.
  area ground = none;
  // Goes from one '<' to the next, so end tags and the XML declaration come by too and match no
  // branch.
  for (size_t at = svg.find('<'); at != std::string::npos;
       at = svg.find('<', at + 1)) {
    const std::string tag = svg.substr(at, svg.find('>', at) - at + 1);
    if (tag.rfind("<text", 0) == 0) {
      const size_t start = at + tag.size();
      area label =
          text_area(tag, svg.substr(start, svg.find("</text>", at) - start));
      // The label takes up the ground as well as its glyphs, so the union of both boxes is kept,
      // under the label's text.
      if (!ground.what.empty()) {
        label = {std::min(label.left, ground.left),
                 std::min(label.top, ground.top),
                 std::max(label.right, ground.right),
                 std::max(label.bottom, ground.bottom), label.what};
      }
      labels.push_back(label);
      // Used up: otherwise the next label would be stretched over this one's ground.
      ground = none;
    } else if (tag.rfind("<rect", 0) == 0 && !attribute(tag, "x").empty()) {
      const double x = number_in(tag, "x");
      const double y = number_in(tag, "y");
      const double right = x + number_in(tag, "width");
      const double bottom = y + number_in(tag, "height");
      // This opacity is what put_boxed_label gives its ground, and so is how one is recognised
      // here. The picture's own background has no x and does not get this far.
      if (attribute(tag, "fill-opacity") == "0.85") {
        ground = {x, y, right, bottom, "ground"};
      } else if (!attribute(tag, "stroke").empty()) {
        // A frame counts as its four edges, not as a filled area, because labels may stand inside
        // it.
        for (const stroke& edge : {stroke{x, y, right, y, "frame"},
                                   stroke{x, bottom, right, bottom, "frame"},
                                   stroke{x, y, x, bottom, "frame"},
                                   stroke{right, y, right, bottom, "frame"}}) {
          lines.push_back(edge);
        }
      }
    } else if (tag.rfind("<line", 0) == 0 && !attribute(tag, "x1").empty() &&
               attribute(tag, "stroke") != "#E4E4E4") {
      lines.push_back({number_in(tag, "x1"), number_in(tag, "y1"),
                       number_in(tag, "x2"), number_in(tag, "y2"), tag});
    } else if (tag.find(" id=\"curve\"") != std::string::npos) {
      std::istringstream steps(attribute(tag, "d"));
      char command = 0;
      double x = 0;
      double y = 0;
      // The path opens with a move to its first point; from there on it is made of horizontal and
      // vertical steps to absolute positions.
      steps >> command >> x >> y;
      for (double to = 0; steps >> command >> to;) {
        // A step changes one coordinate and keeps the other: H moves x, V moves y. The end of one
        // step is the start of the next.
        const double x2 = command == 'H' ? to : x;
        const double y2 = command == 'V' ? to : y;
        lines.push_back({x, y, x2, y2, "curve"});
        x = x2;
        y = y2;
      }
    }
  }
}

// Strict comparisons, so areas that merely touch do not meet, the same rule as boxes_meet. The
// areas here are read back from the written picture, not taken from the layout's own list.
bool meet(const area& a, const area& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom &&
         b.top < a.bottom;
}

// Whether the line passes through the inside of a, lines being 2 px wide.
bool covers(const area& a, const stroke& line) {
  // Half the line's width is added all round, so a label that stops less than 1 px from the line's
  // middle counts as covering it.
  return meet(
      a, {std::min(line.x1, line.x2) - 1, std::min(line.y1, line.y2) - 1,
          std::max(line.x1, line.x2) + 1, std::max(line.y1, line.y2) + 1, ""});
}

// The six entries of a short profile, over and over.
int32_t short_profile(int32_t k) {
  // Five delays and one loss. At a JBM delay of 150 ms none is late, since the highest equals it;
  // at 0 ms all five are above it.
  const int32_t entries[] = {10, 150, 40, -1, 80, 20};
  return entries[k % 6];
}

TEST(PlotLayoutTest, NoLabelMeetsAnotherOrCoversALineOrLeavesThePicture) {
  struct layout_case {
    const char* label;
    plot_settings settings;
    int32_t count;
    // A plain function pointer, so the lambdas in the cases may not capture anything.
    int32_t (*value)(int32_t);
  };
  plot_settings chosen;
  chosen.jbm_delay = 132;
  chosen.jbm_delay_selected = true;
  chosen.target_given = true;
  chosen.target = 3.0f;
  plot_settings repeated = chosen;
  repeated.jbm_delay = 150;
  repeated.target = 5.0f;
  repeated.entries_per_file = 6;
  plot_settings shifted = repeated;
  // Goes with the lambda that starts at k + 1: both say that the run begins at the profile's
  // second entry.
  shifted.shift = 1;
  plot_settings all_late = repeated;
  all_late.pattern_made = false;
  all_late.jbm_delay = 0;
  all_late.jbm_delay_selected = false;
  all_late.target = 100.0f;
  plot_settings at_jbm;
  plot_settings wrapping;
  wrapping.entries_per_file = 10;
  wrapping.shift = 3;
  plot_settings dense_wraps = wrapping;
  // Over 30000 packets the marks come after 993 and then every 1000, 36 px apart: too narrow for
  // the JBM label to fit between two of them.
  dense_wraps.entries_per_file = 1000;
  dense_wraps.shift = 7;
  plot_settings far;
  // The delays of this case run from 1990 to 1999, so four in ten are late and the JBM line lies
  // close under the top of the axis.
  far.jbm_delay = 1995;
  far.target_given = true;
  far.target = 50.0f;
  const layout_case cases[] = {
      {"20,000,000 packets", chosen, 20000000, jittery},
      {"a short profile taken 50,000 times", repeated, 300000, short_profile},
      {"from the shift", shifted, 50000,
       [](int32_t k) { return short_profile(k + 1); }},
      {"a target of 100 %", all_late, 30, short_profile},
      {"a packet at the JBM delay", at_jbm, 10,
       [](int32_t k) { return worked[static_cast<size_t>(k)]; }},
      {"marked wraps", wrapping, 40, jittery},
      {"wraps too close for the JBM label", dense_wraps, 30000, jittery},
      {"delays up to the largest", far, 5000,
       [](int32_t k) { return 1990 + k % 10; }},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<area> labels;
    std::vector<stroke> lines;
    read_layout(plot_of(c.settings, c.count, c.value), labels, lines);
    // If the reader found no labels, the loops below would pass without checking anything.
    ASSERT_GT(labels.size(), 10u);
    for (size_t k = 0; k < labels.size(); ++k) {
      const area& a = labels[k];
      // Text widths are estimates, so 8 px are kept free along the edges of the 1200 by 800
      // picture.
      EXPECT_TRUE(a.left >= 8 && a.right <= 1192 && a.top >= 8 &&
                  a.bottom <= 792)
          << a.what << " leaves the picture";
      // Starting behind k compares each pair once and no label with itself.
      for (size_t other = k + 1; other < labels.size(); ++other) {
        EXPECT_FALSE(meet(a, labels[other]))
            << a.what << " meets " << labels[other].what;
      }
      for (const stroke& line : lines) {
        EXPECT_FALSE(covers(a, line)) << a.what << " covers " << line.what;
      }
    }
  }
}

// What the render check lacks of the two tools it runs, or "".
std::string missing_tools() {
  std::string missing;
  for (const char* tool : {"xmllint (Debian: libxml2-utils)",
                           "rsvg-convert (Debian: librsvg2-bin)"}) {
    // The program's name ends at the first space, so each entry of the list needs one; the rest is
    // the hint shown to the reader.
    const std::string name(tool,
                           static_cast<size_t>(std::strchr(tool, ' ') - tool));
    if (!program_installed(name)) {
      missing += (missing.empty() ? "" : ", ") + std::string(tool);
    }
  }
  return missing;
}

// The width and height a PNG file's header gives.
bool png_size(const std::string& path, uint32_t& width, uint32_t& height) {
  std::ifstream file(path, std::ios::binary);
  // Just enough of the file: 8 bytes of signature, 4 of length, 4 of chunk type, then width and
  // height with 4 each.
  unsigned char header[24];
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  const auto word_at = [&header](size_t at) {
    // PNG stores numbers with the highest byte first. Widening to uint32_t before the shift keeps
    // a high top byte out of an int's sign bit.
    return uint32_t{header[at]} << 24 | uint32_t{header[at + 1]} << 16 |
           uint32_t{header[at + 2]} << 8 | uint32_t{header[at + 3]};
  };
  // The type of the first chunk, behind 8 + 4 bytes; a file with another one there has no size to
  // read at 16 and 20.
  if (std::string(reinterpret_cast<char*>(header + 12), 4) != "IHDR") {
    return false;
  }
  width = word_at(16);
  height = word_at(20);
  return true;
}

TEST(PlotRenderTest, ToolsReadAndDrawEveryCaseAtItsSize) {
#if defined(_WIN32)
  GTEST_SKIP() << "the check runs xmllint and rsvg-convert through a POSIX "
                  "shell";
#endif
  // Without the tools the check is skipped, except in continuous
  // integration, which must have them.
  const std::string missing = missing_tools();
  if (!missing.empty()) {
    // FAIL leaves the test just as GTEST_SKIP does, so no tool is run when one is missing.
    if (std::getenv("CI") != nullptr)
      FAIL() << missing << " missing, and CI is set";
    GTEST_SKIP() << missing << " missing";
  }
  const std::filesystem::path folder = make_temporary_folder();
  plot_settings chosen;
  // Characters that XML reserves, so that a missing escape makes xmllint reject the picture.
  chosen.name = "run <1> & \"jittery\".txt";
  chosen.jbm_delay = 142;
  chosen.jbm_delay_selected = true;
  chosen.target_given = true;
  chosen.target = 3.0f;
  chosen.entries_per_file = 1000;
  plot_settings no_pattern;
  no_pattern.jbm_delay = 0;
  no_pattern.pattern_made = false;
  // 302 bytes, too long for the title even at its smallest size, ending in a byte that is not
  // UTF-8 and would make the XML unreadable if written as it stands.
  const std::string long_name = "/" + std::string(300, 'n') + "\xff";
  plot_settings squeezed;
  squeezed.name = long_name.c_str();
  const struct {
    const char* file;
    plot_settings settings;
    int32_t count;
  } cases[] = {
      {"nothing", {}, 0},          {"one", {}, 1},
      {"ten", chosen, 10},         {"columns", chosen, 7500},
      {"huge", chosen, 20000000},  {"no_pattern", no_pattern, 1000},
      {"squeezed", squeezed, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string svg = (folder / c.file).string() + ".svg";
    const std::string png = (folder / c.file).string() + ".png";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the tools open it.
    std::ofstream(svg, std::ios::binary)
        << plot_of(c.settings, c.count, jittery);
    // Checks that the file is well-formed XML. A failure here still lets the drawing be tried.
    EXPECT_EQ(std::system(("xmllint --noout '" + svg + "'").c_str()), 0);
    // An assertion, since without the PNG there is no size to read.
    ASSERT_EQ(
        std::system(("rsvg-convert -o '" + png + "' '" + svg + "'").c_str()),
        0);
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(png_size(png, width, height));
    // The picture's width and height in px must come out as that many pixels.
    EXPECT_EQ(width, 1200u);
    EXPECT_EQ(height, 800u);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace

}  // namespace profile2pattern
