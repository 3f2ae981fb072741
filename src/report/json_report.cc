// Prints a run's outcome as one JSON object, for a script to read.
#include "report/json_report.h"

#include <cinttypes>

#include "json/json_writer.h"
#include "text/number_text.h"

namespace profile2pattern {

namespace {

// Names of summary_percentiles in the JSON object.
static_assert(summary_percentiles[0] == 50 && summary_percentiles[1] == 90 &&
                  summary_percentiles[2] == 95 && summary_percentiles[3] == 99,
              "the names below follow the percentiles");
// Entry k here names summary_percentiles[k] and delays.percentile[k]; put_delays pairs them by
// index alone, so the order matters as much as the names.
const char* const percentile_keys[summary_percentile_count] = {"median", "p90",
                                                               "p95", "p99"};

// Room for the text of a burst length, a key of "lengths".
constexpr size_t length_key_capacity = 16;

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a format is added. The return after it covers a value that matches no enumerator.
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
  return "text";
}

void put_delays(json_writer& json, const delay_summary& delays) {
  put_key(json, "delay_ms");
  open_object(json);
  put_unsigned(json, "count", delays.count);
  // With no delays counted there is no minimum, mean or percentile to give, and a 0 would read as
  // a real delay of 0 ms. Both branches write the same keys in the same order, so a key added to
  // one belongs in the other too.
  if (delays.count == 0) {
    put_null(json, "min");
    put_null(json, "mean");
    for (const char* key : percentile_keys) put_null(json, key);
    put_null(json, "max");
  } else {
    put_integer(json, "min", delays.min);
    put_number(json, "mean", delays.mean);
    for (int k = 0; k < summary_percentile_count; ++k) {
      put_integer(json, percentile_keys[k], delays.percentile[k]);
    }
    put_integer(json, "max", delays.max);
  }
  close_object(json);
}

void put_lengths(json_writer& json, const burst_counter& bursts) {
  put_key(json, "lengths");
  open_object(json);
  // next is both cursor and result: the length found last is passed back in to find the following
  // one, and length 0 starts the walk.
  burst_length_count next{0, 0};
  while (next_burst_length(bursts, next.length, next)) {
    char length[length_key_capacity];
    // JSON keys must be strings, so the length is turned into text first. The longest 32-bit
    // value, 4294967295, takes 10 digits and a terminator, 11 bytes of the 16.
    std::snprintf(length, sizeof length, "%" PRIu32, next.length);
    put_unsigned(json, length, next.count);
  }
  close_object(json);
}

// A null pointer gives the key a null value, which differs from a counter that found nothing: that
// one gives an object with count 0 and a null mean_length.
void put_bursts(json_writer& json, const char* key,
                const burst_counter* bursts) {
  if (bursts == nullptr) {
    put_null(json, key);
    return;
  }
  put_key(json, key);
  open_object(json);
  put_unsigned(json, "count", bursts->bursts);
  put_unsigned(json, "longest", bursts->longest);
  // Without this test the mean would be 0 divided by 0, a NaN, which JSON has no way to write.
  if (bursts->bursts == 0) {
    put_null(json, "mean_length");
  } else {
    // Both operands become double before the division so that the fraction is kept: a total length
    // of 7 over 2 bursts gives 3.5.
    put_number(json, "mean_length",
               static_cast<double>(bursts->total_length) /
                   static_cast<double>(bursts->bursts));
  }
  put_lengths(json, *bursts);
  close_object(json);
}

// The counts and rates of the report lines; those of the pattern pass are
// null when no pattern was made.
void put_losses(json_writer& json, const run_outcome& outcome) {
  const run_statistics& losses = outcome.losses;
  const int32_t processed = outcome.processed_count;
  put_integer(json, "processed_packets", processed);
  put_unsigned(json, "network_lost_packets", losses.network_lost);
  if (outcome.pattern_made) {
    put_unsigned(json, "late_packets", losses.late_lost);
  } else {
    put_null(json, "late_packets");
  }
  put_number(json, "network_loss_rate",
             percent_of_processed(losses.network_lost, processed));
  // The same condition is tested a second time, not merged with the one above, so that
  // network_loss_rate keeps its place between the late count and the late rate.
  if (outcome.pattern_made) {
    put_number(json, "late_loss_rate",
               percent_of_processed(losses.late_lost, processed));
    put_unsigned(json, "distorted_frames", distorted_frames(outcome));
  } else {
    put_null(json, "late_loss_rate");
    put_null(json, "distorted_frames");
  }
}

void put_settings(json_writer& json, const run_outcome& outcome) {
  put_integer(json, "frames_per_packet", outcome.frames_per_packet);
  put_integer(json, "pattern_frames", pattern_frames(outcome));
  put_integer(json, "jbm_delay_ms", outcome.jbm_delay);
  put_bool(json, "jbm_delay_selected", outcome.jbm_delay_selected);
  // The flag decides, not the value, so a given target of 0 is printed as a number and only an
  // absent one as null.
  if (outcome.target_given) {
    put_number(json, "target_late_loss_rate",
               static_cast<double>(outcome.target_late_loss_rate));
  } else {
    put_null(json, "target_late_loss_rate");
  }
  put_string(json, "pattern_format", format_name(outcome.format));
}

void put_warnings(json_writer& json, const warning_list& warnings) {
  put_key(json, "warnings");
  open_array(json);
  for (const run_warning& warning : warnings) {
    open_object(json);
    put_string(json, "kind", warning.kind);
    put_string(json, "message", warning.message.c_str());
    close_object(json);
  }
  close_array(json);
}

// The E-model's figures at the run's JBM delay, and what they assumed.
// The E-model's figures come from the C library's logarithms and powers,
// whose last digits differ from one platform's library to another's: 12
// digits are the same everywhere, and far more than the model knows.
constexpr int model_digits = 12;

// Needs outcome.quality_model to be non-null whenever outcome.quality is, since it is dereferenced
// unchecked; print_json_report tests it before calling.
void put_quality(json_writer& json, const run_outcome& outcome) {
  if (outcome.quality == nullptr) {
    put_null(json, "quality");
    return;
  }
  const quality_rating& rating = *outcome.quality;
  const quality_settings& model = *outcome.quality_model;
  put_key(json, "quality");
  open_object(json);
  // Of the figures here, r, mos, id and ie_eff are rounded to model_digits and the rest are
  // written as they stand. A new figure that depends on logarithms or powers needs the same
  // rounding, or the output may differ between platforms.
  put_number(json, "r", rounded_to_digits(rating.r, model_digits));
  put_number(json, "mos", rounded_to_digits(rating.mos, model_digits));
  put_number(json, "mouth_to_ear_ms", rating.mouth_to_ear_ms);
  put_number(json, "ppl", rating.ppl);
  put_number(json, "burst_ratio", rating.burst_ratio);
  put_number(json, "id", rounded_to_digits(rating.id, model_digits));
  put_number(json, "ie_eff", rounded_to_digits(rating.ie_eff, model_digits));
  put_number(json, "ie", model.codec.ie);
  put_number(json, "bpl", model.codec.bpl);
  put_string(json, "delay_class", delay_class_name(model.sensitivity));
  // Unlike the keys that turn null, this one is left out altogether unless it is true.
  if (outcome.best_quality) put_bool(json, "best_quality", true);
  close_object(json);
}

void put_burst_gaps(json_writer& json, const burst_gap_metrics* metrics) {
  if (metrics == nullptr) {
    put_null(json, "rfc3611");
    return;
  }
  put_key(json, "rfc3611");
  open_object(json);
  // Writes the value or null depending on the flag, so the key is there either way. The writer is
  // captured by reference so that output continues in the caller's open object.
  const auto put_present = [&json](const char* key, bool present,
                                   double value) {
    if (present) {
      put_number(json, key, value);
    } else {
      put_null(json, key);
    }
  };
  put_present("burst_density", metrics->has_bursts, metrics->burst_density);
  put_present("gap_density", metrics->has_gaps, metrics->gap_density);
  put_unsigned(json, "bursts", metrics->bursts);
  put_present("burst_mean_packets", metrics->has_bursts,
              metrics->burst_mean_packets);
  put_present("gap_mean_packets", metrics->has_gaps, metrics->gap_mean_packets);
  close_object(json);
}

}  // namespace

// Each helper adds its keys to the object opened here, so the order of the calls is the order of
// the keys.
void print_json_report(FILE* out, const run_outcome& outcome,
                       const warning_list& warnings) {
  json_writer json = start_json(out);
  open_object(json);
  put_losses(json, outcome);
  put_settings(json, outcome);
  // Without a delay summary these three keys are missing, not null; a script has to allow for both
  // forms.
  if (outcome.delays != nullptr) {
    put_delays(json, *outcome.delays);
    put_bursts(json, "distorted_bursts", outcome.distorted_bursts);
    put_bursts(json, "network_loss_bursts", outcome.network_loss_bursts);
  }
  if (outcome.quality_model != nullptr) {
    put_quality(json, outcome);
    // The burst and gap figures need both the quality model and the delay summary; with only the
    // model, rfc3611 is left out.
    if (outcome.delays != nullptr) put_burst_gaps(json, outcome.burst_gaps);
  }
  put_warnings(json, warnings);
  close_object(json);
  std::fputc('\n', out);
}

void print_json_failure(FILE* out, const std::string& error,
                        const warning_list& warnings) {
  json_writer json = start_json(out);
  open_object(json);
  put_string(json, "error", error.c_str());
  put_warnings(json, warnings);
  close_object(json);
  std::fputc('\n', out);
}

}  // namespace profile2pattern
