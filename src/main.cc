// profile2pattern: converts a delay and error profile into an error pattern
// for a jitter buffer that plays every packet out after one fixed delay.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "delay_selection.h"
#include "leading_integer.h"
#include "pattern_writer.h"
#include "profile_reader.h"

namespace {

// Exit statuses; a shell sees the negative ones as 255, 254, 253 and 252.
constexpr int exit_success = 0;
constexpr int exit_out_of_range = 1;  // also an unexpected parser answer
constexpr int exit_usage = -1;
constexpr int exit_open = -2;
constexpr int exit_read = -3;
constexpr int exit_write = -4;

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

// Fills options from the command line.  Returns false when no run is
// possible; the help text is then printed and status is the exit status.
bool read_options(int argc, char** argv, run_options& options, int& status) {
  for (;;) {
    // getopt answers '?' both for -? and for a bad option; only a bad one
    // sets optopt.
    optopt = 0;
    const int letter = getopt(argc, argv, "i:o:l:d:L:s:f:bwc?");
    if (letter == -1) break;
    bool number_fits = true;
    switch (letter) {
      case 'i':
        options.input_path = optarg;
        break;
      case 'o':
        options.output_path = optarg;
        break;
      case 'l':
        options.late_loss_rate = static_cast<float>(std::atof(optarg));
        break;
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
      case '?':
        usage();
        status = optopt == 0 ? exit_success : exit_usage;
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
int open_files(const run_options& options, FILE*& input, FILE*& output) {
  // Opening a FIFO would wait for a writer, and it could not be read twice.
  struct stat input_status;
  if (stat(options.input_path, &input_status) == 0 &&
      S_ISFIFO(input_status.st_mode)) {
    std::fprintf(stderr, "unable to rewind %s\n", options.input_path);
    return exit_open;
  }
  input = std::fopen(options.input_path, "r");
  if (input == nullptr || fstat(fileno(input), &input_status) != 0 ||
      S_ISDIR(input_status.st_mode)) {
    std::fprintf(stderr, "unable to open %s\n", options.input_path);
    return exit_open;
  }
  if (std::fseek(input, 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "unable to rewind %s\n", options.input_path);
    return exit_open;
  }
  if (options.output_path == nullptr) return exit_success;
  // Writing would empty the profile before it is read; a device such as
  // /dev/null on both sides loses nothing.
  struct stat output_status;
  if (S_ISREG(input_status.st_mode) &&
      stat(options.output_path, &output_status) == 0 &&
      output_status.st_dev == input_status.st_dev &&
      output_status.st_ino == input_status.st_ino) {
    std::fprintf(stderr, "output file %s is the input file\n",
                 options.output_path);
    return exit_open;
  }
  output = std::fopen(options.output_path, "w");
  if (output == nullptr) {
    std::fprintf(stderr, "unable to open %s\n", options.output_path);
    return exit_open;
  }
  return exit_success;
}

// Runs both passes over the open files and prints the report.
int convert(const run_options& options, FILE* input, FILE* output) {
  static profile_reader reader;
  static delay_histogram histogram;
  start_reader(reader, input);
  if (!skip_shift(reader, options.shift)) {
    std::fputs("shift out of range\n", stderr);
    return exit_read;
  }
  int32_t processed_count = 0;
  int32_t bad_entry = 0;
  // Only a delay chosen from a rate needs the delays counted.
  const bool choose_delay = options.late_loss_rate != 0.0f;
  switch (scan_profile(reader, options.entry_count,
                       choose_delay ? &histogram : nullptr, processed_count,
                       bad_entry)) {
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
  int32_t jbm_delay = options.jbm_delay;
  if (choose_delay) {
    select_delay(histogram, processed_count, options.late_loss_rate, stdout,
                 jbm_delay);
  }
  rewind_reader(reader);
  if (!skip_shift(reader, options.shift)) {
    std::fputs("shift out of range\n", stderr);
    return exit_read;
  }
  if (jbm_delay == 0) return exit_success;
  run_statistics statistics{};
  const pattern_format format = choose_pattern_format(
      options.byte_flag, options.word_flag, options.line_feed_flag);
  switch (write_pattern(reader, output, format, options.frames_per_packet,
                        jbm_delay, options.entry_count, statistics)) {
    case pattern_status::complete:
      break;
    case pattern_status::read_failed:
      std::fputs("unable to rewind and read file\n", stderr);
      return exit_read;
    case pattern_status::write_failed:
      std::fprintf(stderr, "unable to write %s\n", options.output_path);
      return exit_write;
  }
  print_report(stdout, statistics, processed_count, options.frames_per_packet);
  return exit_success;
}

// Opens the files, converts, and closes the input, then the output; a
// failed close of the output is a failed write unless the run failed first.
int run(const run_options& options) {
  FILE* input = nullptr;
  FILE* output = nullptr;
  int status = open_files(options, input, output);
  if (status == exit_success) status = convert(options, input, output);
  if (input != nullptr) std::fclose(input);
  if (output != nullptr && std::fclose(output) != 0 && status == exit_success) {
    std::fprintf(stderr, "unable to write %s\n", options.output_path);
    status = exit_write;
  }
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
