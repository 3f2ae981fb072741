// Prints what a run found beyond the four report lines: the statistics for a
// person to read, and the whole outcome as one JSON object for a script.
#include "run_report.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Labels are padded so that values start where the report's do.
constexpr int label_width = 20;

// Room for the longest label: "  of 2147483647 packets:".
constexpr size_t label_capacity = 32;

// Writes a run's outcome in two forms: print_statistics gives padded text lines, and
// print_json_report one line of JSON built member by member. The JSON helpers share a json_writer,
// whose flag tells put_key whether a comma is due, so each member must start with put_key and each
// opened object must be closed. Finite doubles pass through shortest_text, which adds digits until
// the text reads back as the same value. Missing values are written as null, but the statistics
// members are left out altogether when there are no delays.
void print_label(FILE* out, const char* label) {
  std::fprintf(out, "%-*s ", label_width, label);
}

// Names of summary_percentiles in the lines and in the JSON object.
static_assert(summary_percentiles[0] == 50 && summary_percentiles[1] == 90 &&
                  summary_percentiles[2] == 95 && summary_percentiles[3] == 99,
              "the names below follow the percentiles");
const char* const percentile_labels[summary_percentile_count] = {
    "  delay median:", "  delay p90:", "  delay p95:", "  delay p99:"};
// Same order as percentile_labels, because put_delays uses one index for these keys and
// delays.percentile.
const char* const percentile_keys[summary_percentile_count] = {"median", "p90",
                                                               "p95", "p99"};

void print_delays(FILE* out, const delay_summary& delays) {
  print_label(out, "arrived packets:");
  std::fprintf(out, "%" PRIu64 "\n", delays.count);
  if (delays.count == 0) return;
  print_label(out, "  delay min:");
  std::fprintf(out, "%" PRId32 " ms\n", delays.min);
  print_label(out, "  delay mean:");
  std::fprintf(out, "%.3f ms\n", delays.mean);
  for (int k = 0; k < summary_percentile_count; ++k) {
    print_label(out, percentile_labels[k]);
    std::fprintf(out, "%" PRId32 " ms\n", delays.percentile[k]);
  }
  print_label(out, "  delay max:");
  std::fprintf(out, "%" PRId32 " ms\n", delays.max);
}

void print_bursts(FILE* out, const char* title, const burst_counter& bursts) {
  print_label(out, title);
  std::fprintf(out, "%" PRIu64 "\n", bursts.bursts);
  // Stops before the mean, which would divide by zero.
  if (bursts.bursts == 0) return;
  print_label(out, "  longest:");
  std::fprintf(out, "%" PRIu32 " packet%s\n", bursts.longest,
               bursts.longest == 1 ? "" : "s");
  print_label(out, "  mean length:");
  std::fprintf(out, "%.3f packets\n",
               static_cast<double>(bursts.total_length) /
                   static_cast<double>(bursts.bursts));
  // The walk starts at length 0, below any real burst; each round hands in the length found last
  // and gets the next one with its count.
  burst_length_count next{0, 0};
  while (next_burst_length(bursts, next.length, next)) {
    char label[label_capacity];
    std::snprintf(label, sizeof label,
                  "  of %" PRIu32 " packet%s:", next.length,
                  next.length == 1 ? "" : "s");
    print_label(out, label);
    std::fprintf(out, "%" PRIu32 "\n", next.count);
  }
}

// JSON output: keys and values in the order written, commas between.
struct json_writer {
  FILE* out;
  bool first;  // no member written yet in the innermost object
};

// Writes no comma or key of its own, so a nested object needs put_key first.
void open_object(json_writer& json) {
  std::fputc('{', json.out);
  json.first = true;
}

void close_object(json_writer& json) {
  std::fputc('}', json.out);
  // The object just closed is itself a member of the one around it, so the next key there needs a
  // comma. This is why one flag serves any depth without a stack.
  json.first = false;
}

// The key is written without escaping, so it must hold no quote or backslash. Callers pass
// literals or the digits of a burst length.
void put_key(json_writer& json, const char* key) {
  std::fprintf(json.out, "%s\"%s\":", json.first ? "" : ",", key);
  json.first = false;
}

void put_null(json_writer& json, const char* key) {
  put_key(json, key);
  std::fputs("null", json.out);
}

void put_integer(json_writer& json, const char* key, int64_t value) {
  put_key(json, key);
  std::fprintf(json.out, "%" PRId64, value);
}

// Kept apart from put_integer because a count above the int64_t maximum would print as negative
// there.
void put_unsigned(json_writer& json, const char* key, uint64_t value) {
  put_key(json, key);
  std::fprintf(json.out, "%" PRIu64, value);
}

void put_bool(json_writer& json, const char* key, bool value) {
  put_key(json, key);
  std::fputs(value ? "true" : "false", json.out);
}

// The value goes between the quotes as it is; the one caller passes a fixed name from format_name.
void put_text(json_writer& json, const char* key, const char* value) {
  put_key(json, key);
  std::fprintf(json.out, "\"%s\"", value);
}

// JSON has no NaN or infinity: null for those.
void put_double(json_writer& json, const char* key, double value) {
  if (!std::isfinite(value)) {
    put_null(json, key);
    return;
  }
  char text[shortest_text_capacity];
  // The value must be finite here: shortest_text looks for the exponent's 'e', which the text of
  // an infinity or NaN does not have.
  shortest_text(value, text);
  put_key(json, key);
  std::fputs(text, json.out);
}

const char* format_name(pattern_format format) {
  switch (format) {
    case pattern_format::text:
      return "text";
    case pattern_format::text_lines:
      return "text_lines";
    case pattern_format::g192_byte:
      return "g192_byte";
    case pattern_format::g192_word:
      return "g192_word";
  }
  // Reached when format holds a value outside the four enumerators.
  return "text";
}

void put_delays(json_writer& json, const delay_summary& delays) {
  put_key(json, "delay_ms");
  open_object(json);
  put_unsigned(json, "count", delays.count);
  // With no arrivals the same keys are still written, with null values, so a script finds the same
  // members either way.
  if (delays.count == 0) {
    put_null(json, "min");
    put_null(json, "mean");
    for (const char* key : percentile_keys) put_null(json, key);
    put_null(json, "max");
  } else {
    put_integer(json, "min", delays.min);
    put_double(json, "mean", delays.mean);
    for (int k = 0; k < summary_percentile_count; ++k) {
      put_integer(json, percentile_keys[k], delays.percentile[k]);
    }
    put_integer(json, "max", delays.max);
  }
  close_object(json);
}

void put_bursts(json_writer& json, const char* key,
                const burst_counter* bursts) {
  // A null pointer makes the whole member null, meaning not counted; a counter without bursts
  // still gives an object, with count 0, a null mean and empty lengths.
  if (bursts == nullptr) {
    put_null(json, key);
    return;
  }
  put_key(json, key);
  open_object(json);
  put_unsigned(json, "count", bursts->bursts);
  put_unsigned(json, "longest", bursts->longest);
  if (bursts->bursts == 0) {
    put_null(json, "mean_length");
  } else {
    put_double(json, "mean_length",
               static_cast<double>(bursts->total_length) /
                   static_cast<double>(bursts->bursts));
  }
  // Each burst length becomes a key and its count the value: two bursts of 1 and one of 3 give
  // {"1":2,"3":1}.
  put_key(json, "lengths");
  open_object(json);
  burst_length_count next{0, 0};
  while (next_burst_length(*bursts, next.length, next)) {
    char length[16];
    std::snprintf(length, sizeof length, "%" PRIu32, next.length);
    put_unsigned(json, length, next.count);
  }
  // Closes lengths first, then the object of the counter.
  close_object(json);
  close_object(json);
}

}  // namespace

// Tries one digit, then two, and so on. For 2.88 it makes 3e+00, 2.9e+00 and 2.88e+00; the third
// reads back equal, and its fixed form, 2.88, is shorter and wins. text is a reference to an
// array, so sizeof gives its full capacity and not the size of a pointer.
void shortest_text(double value, char (&text)[shortest_text_capacity]) {
  // The fewest significant digits that read back, in scientific form; 17
  // always do.
  char scientific[shortest_text_capacity];
  for (int digits = 1;; ++digits) {
    std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);
    // The limit of 17 also makes sure that the loop ends.
    if (digits == 17 || std::strtod(scientific, nullptr) == value) {
      // The same digits in fixed form where that is no longer, which it can
      // be only for exponents from -4 to 22.
      const int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
      // The range also keeps the fixed form within the buffer: exponent 22 gives 23 digits and a
      // sign, while a value such as 1e300 would be cut short.
      if (exponent >= -4 && exponent <= 22) {
        // Decimals are the digits left after the point has moved by the exponent:
        // 57.77777777777778 has 16 digits and exponent 1, so 15 - 1 = 14. For 10, with one digit
        // and exponent 1, the count would be negative and 0 is used.
        std::snprintf(text, sizeof text, "%.*f",
                      digits - 1 > exponent ? digits - 1 - exponent : 0, value);
        // 10000 is as long as 1e+04 and stays fixed; 100000 is longer than 1e+05 and gives way to
        // it.
        if (std::strlen(text) <= std::strlen(scientific)) return;
      }
      // Both arrays have the same capacity, so the copy brings the terminator along.
      std::memcpy(text, scientific, sizeof scientific);
      return;
    }
  }
}

void print_statistics(FILE* out, const run_report& report) {
  print_delays(out, *report.delays);
  if (report.distorted_bursts != nullptr) {
    print_bursts(out, "distorted bursts:", *report.distorted_bursts);
  }
  if (report.network_loss_bursts != nullptr) {
    print_bursts(out, "network loss bursts:", *report.network_loss_bursts);
  }
}

void print_json_report(FILE* out, const run_report& report) {
  json_writer json{out, true};
  open_object(json);
  const run_statistics& losses = report.losses;
  put_integer(json, "processed_packets", report.processed_count);
  put_unsigned(json, "network_lost_packets", losses.network_lost);
  // A run that stopped after the scan has no late count, and null keeps that apart from a true
  // count of 0.
  if (report.pattern_made) {
    put_unsigned(json, "late_packets", losses.late_lost);
  } else {
    put_null(json, "late_packets");
  }
  put_double(json, "network_loss_rate",
             percent_of_processed(losses.network_lost, report.processed_count));
  if (report.pattern_made) {
    put_double(json, "late_loss_rate",
               percent_of_processed(losses.late_lost, report.processed_count));
    // This sum includes the late packets, so it is known only when they are.
    put_unsigned(json, "distorted_frames",
                 distorted_frames(losses, report.frames_per_packet));
  } else {
    put_null(json, "late_loss_rate");
    put_null(json, "distorted_frames");
  }
  put_integer(json, "frames_per_packet", report.frames_per_packet);
  // Unlike the late figures, this is 0 and not null without a pattern. The entry count is widened
  // before the multiplication, since 2147483647 * 2 would overflow 32 bits.
  put_integer(json, "pattern_frames",
              report.pattern_made && report.entry_count > 0
                  ? int64_t{report.entry_count} * report.frames_per_packet
                  : 0);
  put_integer(json, "jbm_delay_ms", report.jbm_delay);
  put_bool(json, "jbm_delay_selected", report.jbm_delay_selected);
  if (report.target_given) {
    // Widening keeps the float's exact value, so a target of 0.1 is written as
    // 0.10000000149011612.
    put_double(json, "target_late_loss_rate",
               static_cast<double>(report.late_loss_rate));
  } else {
    put_null(json, "target_late_loss_rate");
  }
  put_text(json, "pattern_format", format_name(report.format));
  // delays tells whether statistics were asked for. When it is set but no pattern was made, the
  // two burst members are written as null.
  if (report.delays != nullptr) {
    put_delays(json, *report.delays);
    put_bursts(json, "distorted_bursts", report.distorted_bursts);
    put_bursts(json, "network_loss_bursts", report.network_loss_bursts);
  }
  close_object(json);
  std::fputc('\n', out);
}
