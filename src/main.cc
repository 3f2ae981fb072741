// profile2pattern: converts a delay and error profile into an error pattern
// for a jitter buffer that plays every packet out after one fixed delay.
#include <getopt.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "burst_counter.h"
#include "delay_envelope.h"
#include "delay_selection.h"
#include "delay_summary.h"
#include "file_identity.h"
#include "leading_integer.h"
#include "leading_real.h"
#include "pattern_writer.h"
#include "plot_writer.h"
#include "profile_reader.h"
#include "run_report.h"

namespace {

// Exit statuses, the same on every platform: -1 to -4 as a POSIX system
// keeps them, where Windows would keep a negative status whole.
constexpr int exit_success = 0;
constexpr int exit_out_of_range = 1;  // also an unexpected parser answer
constexpr int exit_usage = 255;
constexpr int exit_open = 254;
constexpr int exit_read = 253;
constexpr int exit_write = 252;

constexpr const char* version = PROFILE2PATTERN_VERSION;

struct run_options {
  const char* input_path = nullptr;
  const char* output_path = nullptr;
  int32_t entry_count = 7500;
  int32_t shift = 0;
  int32_t frames_per_packet = 1;
  float late_loss_rate = 0.0f;
  int32_t jbm_delay = 0;
  bool byte_flag = false;
  bool word_flag = false;
  bool line_feed_flag = false;
  bool stats = false;               // --stats
  bool json = false;                // --json
  const char* plot_path = nullptr;  // --plot
};

// The files of a run, open or null.
struct run_files {
  FILE* input = nullptr;
  FILE* output = nullptr;
  FILE* plot = nullptr;
};

void usage() {
  std::fputs(
      "\nConvert a delay and error profile to an error pattern\n"
      "\nValid commandline switches:\n"
      "-i <inputfile>\n"
      "-o <outputfile>\n"
      "-L <length in frames>\n"
      "-s <shift/offset in frames>\n"
      "-f <frames_per_packet> [1;2]\n"
      "-l <late_loss_rate in percent>\n"
      "-b use byte-oriented G.192 format (0x21 okay, 0x20 lost)\n"
      "-w use word-oriented G.192 format (0x6b21 okay, 0x6b20 lost)\n"
      "-c use LF for text format to have one entry per line - was default "
      "in V1.0\n"
      "-d <constant JBM delay in milliseconds>\n"
      "  either -l or -d parameter must be supplied (not both!) and a valid "
      "inputfile\n",
      stdout);
}

// The help text, then the long options.
void long_usage() {
  usage();
  std::fputs(
      "--stats add delay and burst statistics to the report\n"
      "--json print the results as one JSON object\n"
      "--plot <svgfile> draw the delays, the losses and the JBM delay as an "
      "SVG picture\n"
      "--help print this help text\n"
      "--version print the version\n",
      stdout);
}

// Values of the long options: above every character getopt can answer.
enum long_option_value : int {
  stats_option = 256,
  json_option,
  plot_option,
  help_option,
  version_option,
};

const option long_options[] = {
    {"stats", no_argument, nullptr, stats_option},
    {"json", no_argument, nullptr, json_option},
    {"plot", required_argument, nullptr, plot_option},
    {"help", no_argument, nullptr, help_option},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// Tells -? from a bad option, both answered with '?'.  A bad short option,
// or a long one with a bad argument, leaves its letter or value in optopt;
// -? leaves 0 there (or '?', in some runtimes), and so does a long option
// that does not exist, but that one has used up its whole word: the word
// before optind, which begins with two dashes.
bool help_asked(int bad_option, int index_before, char** argv) {
  if (bad_option != 0 && bad_option != '?') return false;
  return optind == index_before || argv[optind - 1][0] != '-' ||
         argv[optind - 1][1] != '-';
}

// Fills options from the command line.  Returns false when no run is
// possible; the help text is then printed and status is the exit status.
bool read_options(int argc, char** argv, run_options& options, int& status) {
  for (;;) {
    optopt = 0;
    const int index_before = optind;
    const int letter =
        getopt_long(argc, argv, "i:o:l:d:L:s:f:bwc?", long_options, nullptr);
    if (letter == -1) break;
    bool number_fits = true;
    switch (letter) {
      case 'i':
        options.input_path = optarg;
        break;
      case 'o':
        options.output_path = optarg;
        break;
      case 'l': {
        double rate;
        read_leading_real(optarg, rate);
        options.late_loss_rate = static_cast<float>(rate);
        break;
      }
      case 'd':
        number_fits = read_leading_integer(optarg, options.jbm_delay);
        break;
      case 'L':
        number_fits = read_leading_integer(optarg, options.entry_count);
        break;
      case 's':
        number_fits = read_leading_integer(optarg, options.shift);
        break;
      case 'f':
        number_fits = read_leading_integer(optarg, options.frames_per_packet);
        break;
      case 'b':
        options.byte_flag = true;
        break;
      case 'w':
        options.word_flag = true;
        options.byte_flag = true;
        break;
      case 'c':
        options.line_feed_flag = true;
        break;
      case stats_option:
        options.stats = true;
        break;
      case json_option:
        options.json = true;
        break;
      case plot_option:
        options.plot_path = optarg;
        break;
      case help_option:
        long_usage();
        status = exit_success;
        return false;
      case version_option:
        std::printf("profile2pattern %s\n", version);
        status = exit_success;
        return false;
      case '?':
        usage();
        status =
            help_asked(optopt, index_before, argv) ? exit_success : exit_usage;
        return false;
      default:
        usage();
        status = exit_out_of_range;
        return false;
    }
    if (!number_fits) {
      usage();
      status = exit_usage;
      return false;
    }
  }
  const auto frames = static_cast<uint32_t>(options.frames_per_packet);
  if (options.input_path == nullptr ||
      (options.late_loss_rate == 0.0f && options.jbm_delay == 0) ||
      frames == 0 || frames > 2) {
    usage();
    status = exit_usage;
    return false;
  }
  return true;
}

// Opens the input, which must be a file that can be read again from its
// start, and the output, which must not be the input.  Prints the failure.
int open_files(const run_options& options, run_files& files) {
  // Opening a FIFO would wait for a writer, and it could not be read twice.
  if (names_fifo(options.input_path)) {
    std::fprintf(stderr, "unable to rewind %s\n", options.input_path);
    return exit_open;
  }
  files.input = std::fopen(options.input_path, "r");
  if (files.input == nullptr || is_folder(files.input)) {
    std::fprintf(stderr, "unable to open %s\n", options.input_path);
    return exit_open;
  }
  if (std::fseek(files.input, 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "unable to rewind %s\n", options.input_path);
    return exit_open;
  }
  // Writing would empty the profile, or the pattern, before it is read or
  // written: every clash is refused before anything is opened for writing.
  if (options.output_path != nullptr &&
      names_open_file(options.output_path, files.input)) {
    std::fprintf(stderr, "output file %s is the input file\n",
                 options.output_path);
    return exit_open;
  }
  if (options.plot_path != nullptr) {
    if (names_open_file(options.plot_path, files.input)) {
      std::fprintf(stderr, "plot file %s is the input file\n",
                   options.plot_path);
      return exit_open;
    }
    if (options.output_path != nullptr &&
        names_same_file(options.plot_path, options.output_path)) {
      std::fprintf(stderr, "plot file %s is the output file\n",
                   options.plot_path);
      return exit_open;
    }
  }
  if (options.output_path != nullptr) {
    // G.192 files are the same bytes everywhere; text ends its lines as the
    // platform's text does.
    const bool g192 = options.byte_flag || options.word_flag;
    files.output = std::fopen(options.output_path, g192 ? "wb" : "w");
    if (files.output == nullptr) {
      std::fprintf(stderr, "unable to open %s\n", options.output_path);
      return exit_open;
    }
  }
  if (options.plot_path != nullptr) {
    // The picture too is the same bytes everywhere.
    files.plot = std::fopen(options.plot_path, "wb");
    if (files.plot == nullptr) {
      std::fprintf(stderr, "unable to open %s\n", options.plot_path);
      return exit_open;
    }
  }
  return exit_success;
}

// What a run that draws its picture gathers for it beside the report.
struct run_picture {
  delay_envelope envelope;
  int64_t entries_per_file;  // 0 when the pass never went back to the first
};

// Ends a run that got through the scan: draws its picture when one is
// asked for, then prints the report lines (when the pattern was made) and
// the statistics, or the JSON object.
int finish(const run_options& options, const run_files& files,
           const run_report& report, const run_picture& picture,
           const delay_histogram& histogram) {
  if (files.plot != nullptr) {
    plot_summary summary{};
    summary.profile_name = options.input_path;
    summary.processed_count = report.processed_count;
    summary.pattern_made = report.pattern_made;
    summary.network_lost = report.losses.network_lost;
    summary.late_lost = report.losses.late_lost;
    summary.distorted_frames =
        distorted_frames(report.losses, report.frames_per_packet);
    summary.frames_per_packet = report.frames_per_packet;
    summary.jbm_delay = report.jbm_delay;
    summary.jbm_delay_selected = report.jbm_delay_selected;
    summary.target_given = report.target_given;
    summary.target_late_loss_rate = report.late_loss_rate;
    summary.entries_per_file = picture.entries_per_file;
    summary.shift = options.shift;
    if (!write_plot(files.plot, summary, picture.envelope, histogram)) {
      std::fprintf(stderr, "unable to write %s\n", options.plot_path);
      return exit_write;
    }
  }
  if (options.json) {
    print_json_report(stdout, report);
  } else {
    if (report.pattern_made) {
      print_report(stdout, report.losses, report.processed_count,
                   report.frames_per_packet);
    }
    if (options.stats) print_statistics(stdout, report);
  }
  return exit_success;
}

// Gives each batch of the scan's values to the picture's envelope.
void add_to_picture(void* envelope, const int32_t* values, size_t count) {
  add_to_envelope(*static_cast<delay_envelope*>(envelope), values, count);
}

// Runs both passes over the open files and prints the report.
int convert(const run_options& options, const run_files& files) {
  static profile_reader reader;
  static delay_histogram histogram;
  static run_picture picture;
  start_reader(reader, files.input);
  if (!skip_shift(reader, options.shift)) {
    std::fputs("shift out of range\n", stderr);
    return exit_read;
  }
  int32_t processed_count = 0;
  int32_t bad_entry = 0;
  // Only a delay chosen from a rate, the statistics and the picture need
  // the delays counted; the picture also needs every value in order.
  const bool choose_delay = options.late_loss_rate != 0.0f;
  const bool drawing = files.plot != nullptr;
  const bool count_delays = choose_delay || options.stats || drawing;
  const value_observer trace{add_to_picture, &picture.envelope};
  if (drawing) start_envelope(picture.envelope, options.entry_count);
  switch (scan_profile(reader, options.entry_count,
                       count_delays ? &histogram : nullptr, processed_count,
                       bad_entry, drawing ? &trace : nullptr)) {
    case scan_status::complete:
      break;
    case scan_status::read_failed:
      std::fputs("unable to rewind and read file\n", stderr);
      return exit_read;
    case scan_status::out_of_range:
      std::fprintf(stderr, "value in line %i out of range - aborting\n",
                   bad_entry);
      return exit_out_of_range;
  }
  run_report report{};
  report.processed_count = processed_count;
  report.frames_per_packet = options.frames_per_packet;
  report.entry_count = options.entry_count;
  report.jbm_delay = options.jbm_delay;
  report.target_given = choose_delay;
  report.late_loss_rate = options.late_loss_rate;
  report.format = choose_pattern_format(options.byte_flag, options.word_flag,
                                        options.line_feed_flag);
  if (choose_delay) {
    report.jbm_delay_selected =
        select_delay(histogram, processed_count, options.late_loss_rate,
                     options.json ? nullptr : stdout, report.jbm_delay);
  }
  // Where the trace goes back to the first line follows from the file's
  // length, which only a pass that got there needs.
  if (drawing && pass_wrapped(reader) &&
      !count_file_entries(reader, picture.entries_per_file)) {
    std::fputs("unable to rewind and read file\n", stderr);
    return exit_read;
  }
  rewind_reader(reader);
  if (!skip_shift(reader, options.shift)) {
    std::fputs("shift out of range\n", stderr);
    return exit_read;
  }
  delay_summary delays{};
  if (count_delays) delays = summarize_delays(histogram);
  if (options.stats) report.delays = &delays;
  if (report.jbm_delay == 0) {
    // No pattern pass: of the losses only the network's are known, as the
    // entries the scan took that were not delays.  This end needs a rate,
    // so the delays were counted.
    report.losses.network_lost = static_cast<uint32_t>(
        static_cast<uint64_t>(processed_count) - delays.count);
    return finish(options, files, report, picture, histogram);
  }
  static burst_counter distorted_bursts;
  static burst_counter network_loss_bursts;
  const pass_bursts bursts{&distorted_bursts, &network_loss_bursts};
  switch (write_pattern(reader, files.output, report.format,
                        options.frames_per_packet, report.jbm_delay,
                        options.entry_count, report.losses,
                        options.stats ? &bursts : nullptr)) {
    case pattern_status::complete:
      break;
    case pattern_status::read_failed:
      std::fputs("unable to rewind and read file\n", stderr);
      return exit_read;
    case pattern_status::write_failed:
      std::fprintf(stderr, "unable to write %s\n", options.output_path);
      return exit_write;
  }
  report.pattern_made = true;
  if (options.stats) {
    report.distorted_bursts = &distorted_bursts;
    report.network_loss_bursts = &network_loss_bursts;
  }
  return finish(options, files, report, picture, histogram);
}

// Closes a written file; a failed close is a failed write unless the run
// failed first.
void close_written(FILE* file, const char* path, int& status) {
  if (file != nullptr && std::fclose(file) != 0 && status == exit_success) {
    std::fprintf(stderr, "unable to write %s\n", path);
    status = exit_write;
  }
}

// Opens the files, converts, and closes the input, then the output, then
// the picture.
int run(const run_options& options) {
  run_files files;
  int status = open_files(options, files);
  if (status == exit_success) status = convert(options, files);
  if (files.input != nullptr) std::fclose(files.input);
  close_written(files.output, options.output_path, status);
  close_written(files.plot, options.plot_path, status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  run_options options;
  int status = exit_success;
  if (read_options(argc, argv, options, status)) status = run(options);
  // Standard output is checked last, so that an earlier failure stands.
  const bool output_failed = std::ferror(stdout) != 0;
  if ((std::fclose(stdout) != 0 || output_failed) && status == exit_success) {
    std::fputs("unable to write standard output\n", stderr);
    status = exit_write;
  }
  return status;
}
