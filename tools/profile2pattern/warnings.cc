// The converter's warnings: what the command line or the profile does that
// the user may not have meant, each said once per run.
#include "warnings.h"

#include <cinttypes>
#include <cmath>

#include "cli/tool_output.h"
#include "text/shown_text.h"

namespace profile2pattern {

namespace {

// Stray words are named up to this many.
constexpr size_t named_words = 5;

// Builds the list of warnings of a run and prints it. gather_warnings calls one helper after
// another, and each appends a short kind with its message to the shared list, or nothing. The
// helpers that need what was learnt from the profile run only once it was scanned; those about the
// command line run in either case. The small functions here word the numbers, counts and entry
// texts that go into the messages.
std::string number(int64_t value) { return std::to_string(value); }

// The two phrases carry the noun together with its verb, so that both agree with the count: 1
// gives "1 entry is", while 0 and 2 take the plural.
std::string counted(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string first_case(const noted_entry& entry, int64_t line) {
  return "the first, line " + number(line) + " " +
         shown_text(entry.text, entry.length) + ", was read as " +
         number(entry.value);
}

// The first entry of a kind is used only when the count of that kind is not zero, since otherwise
// there is none to show.
void add_entry_warnings(const profile_notes& notes, warning_list& warnings) {
  const entry_notes& entries = notes.entries;
  if (entries.not_plain != 0) {
    warnings.push_back(
        {"not_a_number",
         counted(entries.not_plain,
                 "entry is not a plain whole number and was read as its",
                 "entries are not plain whole numbers and were read as "
                 "their") +
             " leading number or as 0; " +
             first_case(entries.first_not_plain, notes.not_plain_line)});
  }
  if (entries.split_lines != 0) {
    warnings.push_back(
        {"line_split", counted(entries.split_lines,
                               "line is longer than 61 characters and was",
                               "lines are longer than 61 characters and were") +
                           " split into several entries; " +
                           first_case(entries.first_split, notes.split_line)});
  }
}

void add_length_warning(const run_options& options,
                        const conversion_outcome& outcome,
                        warning_list& warnings) {
  // The message says that -L was not given, yet the option is not tested here: profile_entries
  // must be negative whenever the warning does not apply.
  const int64_t held = outcome.notes.profile_entries;
  // A negative shift counts as 0. With 8000 entries, a shift of 500 leaves 7500 and brings no
  // warning, while a shift of -500 leaves 8000 and brings one.
  const int64_t after_shift = held - std::max(options.shift, 0);
  if (held < 0 || after_shift == default_entry_count) return;
  std::string holds = number(held);
  if (after_shift != held)
    holds += " (" + number(after_shift) + " after the shift)";
  // The wording depends on the side of 7500: of 9000 entries the last 1500 were left out, while
  // 5000 were too few and the profile was started again.
  warnings.push_back(
      {"length_default",
       "-L not given: 7500 entries were taken, but the profile holds " + holds +
           (after_shift > default_entry_count
                ? "; the rest were left out"
                : "; it was taken again from its first line") +
           ", and -L " + number(after_shift) + " takes it once"});
}

void add_whole_warning(const run_options& options,
                       const conversion_outcome& outcome,
                       warning_list& warnings) {
  // A null entry_count_argument means that -L was not given; otherwise the message repeats its
  // text.
  if (!options.whole || options.entry_count_argument == nullptr) return;
  warnings.push_back(
      {"both_L_and_whole",
       "-L and --whole both given: --whole took " +
           counted(static_cast<uint64_t>(outcome.run.entry_count), "entry",
                   "entries") +
           " from the shift to the profile's end, and -L " +
           options.entry_count_argument + " was left out"});
}

void add_no_pattern_warning(const run_options& options,
                            const conversion_outcome& outcome,
                            warning_list& warnings) {
  const run_outcome& run = outcome.run;
  // A failed run is reported through its status, so only a complete run without a pattern is
  // explained here.
  if (outcome.status != conversion_status::complete || run.pattern_made) {
    return;
  }
  // Two ways lead here: -l chose a delay, which was 0, or it found none and there was no -d to
  // fall back on. Both texts use late_loss_argument, which must not be null by then.
  std::string why = run.jbm_delay_selected
                        ? std::string("-l ") + options.late_loss_argument +
                              " chose a JBM delay of 0 ms"
                        : std::string("no JBM delay meets -l ") +
                              options.late_loss_argument +
                              " and -d was not given";
  if (options.output_path != nullptr) {
    why += "; the pattern file " + std::string(options.output_path) +
           " was left empty";
  }
  warnings.push_back({"no_pattern", "no pattern made: " + why});
}

// -l or -d given as well as --best-quality, which wins.
void add_best_quality_warning(const run_options& options,
                              const conversion_outcome* outcome,
                              warning_list& warnings) {
  // A value of 0 counts as not given for both options, so -d 0 beside --best-quality brings no
  // warning. NaN differs from 0 and counts as given.
  const bool target = options.late_loss_rate != 0.0f;
  const bool delay = options.jbm_delay != 0;
  // Without an outcome there is no chosen delay to name, so nothing is said.
  if ((!target && !delay) || outcome == nullptr) return;
  std::string given;
  if (target) given = std::string("-l ") + options.late_loss_argument;
  if (target && delay) given += " and ";
  if (delay) given += std::string("-d ") + options.jbm_delay_argument;
  // With both options the text runs "--best-quality, -l 1 and -d 80 given" and ends in "were left
  // out"; with one it joins by "and" and ends in "was left out".
  warnings.push_back(
      {"best_quality_over_l_d",
       (target && delay ? "--best-quality, " : "--best-quality and ") + given +
           " given: --best-quality chose " + number(outcome->run.jbm_delay) +
           " ms, which was used, and " + given +
           (target && delay ? " were" : " was") + " left out"});
}

void add_option_warnings(const run_options& options,
                         const conversion_outcome* outcome,
                         warning_list& warnings) {
  // With --best-quality, -l and -d are left out: what they would do does
  // not matter.
  if (options.best_quality) {
    add_best_quality_warning(options, outcome, warnings);
    return;
  }
  const float target = options.late_loss_rate;
  // NaN compares false with every number, so the range check below would let it pass; it needs
  // this test of its own.
  if (options.late_loss_argument != nullptr && std::isnan(target)) {
    warnings.push_back(
        {"target_out_of_range",
         std::string("-l ") + options.late_loss_argument + " is not a number"});
  } else if (target < 0.0f || target > 100.0f) {
    warnings.push_back({"target_out_of_range",
                        std::string("-l ") + options.late_loss_argument +
                            " is outside 0 to 100 percent"});
  }
  // The cast shows the delay as the unsigned number it turns into: -1 appears as 4294967295.
  if (options.jbm_delay < 0) {
    warnings.push_back(
        {"negative_delay",
         std::string("-d ") + options.jbm_delay_argument +
             " is negative and read as " +
             std::to_string(static_cast<uint32_t>(options.jbm_delay)) +
             " ms: no packet is late"});
  }
  // Which of the two was used depends on the run, as -d steps in only when no delay meets -l.
  // Without an outcome that is not known, and the warning is left out.
  const bool both = options.late_loss_rate != 0.0f && options.jbm_delay != 0;
  if (both && outcome != nullptr) {
    const run_outcome& run = outcome->run;
    warnings.push_back(
        {"both_l_and_d",
         run.jbm_delay_selected
             ? "-l and -d both given: -l chose " + number(run.jbm_delay) +
                   " ms, which was used, and -d " + options.jbm_delay_argument +
                   " was left out"
             : std::string("-l and -d both given: no JBM delay meets -l ") +
                   options.late_loss_argument + ", so -d " +
                   options.jbm_delay_argument + " was used"});
  }
}

// Predicted quality without --extra-delay: its mouth-to-ear delay leaves
// out every delay the profile does not hold, and looks better than it is.
void add_extra_delay_warning(const run_options& options,
                             const conversion_outcome* outcome,
                             warning_list& warnings) {
  if (options.extra_delay_given || outcome == nullptr ||
      outcome->run.quality == nullptr) {
    return;
  }
  warnings.push_back(
      {"jbm_delay_alone",
       "--extra-delay not given: the mouth-to-ear delay counts the JBM delay "
       "alone, without the delays the profile does not hold (packetisation, "
       "the codec, the network's own delay); --extra-delay MS adds them"});
}

void add_stray_warning(const run_options& options, warning_list& warnings) {
  const std::vector<const char*>& words = options.stray_words;
  if (words.empty()) return;
  if (words.size() == 1) {
    warnings.push_back({"stray_argument", std::string(words[0]) +
                                              " is not an option and was "
                                              "passed over"});
    return;
  }
  std::string named;
  for (size_t k = 0; k < words.size() && k < named_words; ++k) {
    named += std::string(k == 0 ? "" : " ") + words[k];
  }
  // Seven stray words are shown as the first five and " ...", while the count still says 7.
  if (words.size() > named_words) named += " ...";
  warnings.push_back({"stray_argument",
                      counted(words.size(), "word", "words") +
                          " are not options and were passed over: " + named});
}

}  // namespace

warning_list gather_warnings(const run_options& options,
                             const conversion_outcome* outcome) {
  warning_list warnings;
  const bool scanned = outcome != nullptr && outcome->notes.scanned;
  if (scanned) {
    add_entry_warnings(outcome->notes, warnings);
    add_length_warning(options, *outcome, warnings);
    add_whole_warning(options, *outcome, warnings);
    add_no_pattern_warning(options, *outcome, warnings);
  }
  add_option_warnings(options, scanned ? outcome : nullptr, warnings);
  add_extra_delay_warning(options, outcome, warnings);
  add_stray_warning(options, warnings);
  return warnings;
}

void print_warnings(FILE* out, const warning_list& warnings) {
  for (const run_warning& warning : warnings) {
    print_tool_warning(out, tool_name, warning.message);
  }
}

}  // namespace profile2pattern
