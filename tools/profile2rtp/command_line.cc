// profile2rtp's options through getopt_long, as the other tools read
// theirs; numbers are read whole, so that a typing slip is refused.
#include "command_line.h"

#include <getopt.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "cli/option_scan.h"
#include "stats/delay_domain.h"
#include "text/whole_number.h"

namespace profile2pattern {
namespace {

// Values of the long options: above every character getopt can answer.
enum long_option_value : int {
  capture_option = 256,
  ssrc_option,
  stream_option,
  port_option,
  base_delay_option,
  repeat_option,
  all_option,
  listen_option,
  to_option,
  rtcp_option,
  duration_option,
  json_option,
  help_option,
  version_option,
};

const option long_options[] = {
    {"capture", required_argument, nullptr, capture_option},
    {"ssrc", required_argument, nullptr, ssrc_option},
    {"stream", required_argument, nullptr, stream_option},
    {"port", required_argument, nullptr, port_option},
    {"base-delay", required_argument, nullptr, base_delay_option},
    {"repeat", no_argument, nullptr, repeat_option},
    {"all", no_argument, nullptr, all_option},
    {"listen", required_argument, nullptr, listen_option},
    {"to", required_argument, nullptr, to_option},
    {"rtcp", no_argument, nullptr, rtcp_option},
    {"duration", required_argument, nullptr, duration_option},
    {"json", no_argument, nullptr, json_option},
    {"help", no_argument, nullptr, help_option},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

constexpr const char* short_options = "i:o:s:?";

// The ranges of the numeric options.
constexpr uint64_t max_ssrc = 0xffffffffu;
constexpr uint64_t max_stream_number = 1000000;
constexpr uint64_t max_port = 65535;
constexpr uint64_t max_shift = 0x7fffffff;
// With the profile's largest value, a delay stays within what the converter
// reads: a round trip through rtp2profile gives a profile it takes.
constexpr uint64_t max_base_delay = max_delay;
// A year of seconds.
constexpr uint64_t max_duration_s = 31536000;
constexpr int64_t ms_per_s = 1000;

// Takes a numeric option's argument; false when it is no number in range.
bool take_number(int letter, const char* argument, impairment_request& run) {
  capture_request& choice = run.choice;
  uint64_t value = 0;
  const auto read_number = [argument, &value](uint64_t high) {
    return read_whole_number(argument, 0, high, number_base::decimal, value);
  };
  switch (letter) {
    case ssrc_option:
      choice.has_ssrc = read_whole_number(argument, 0, max_ssrc,
                                          number_base::decimal_or_hex, value);
      choice.ssrc = static_cast<uint32_t>(value);
      return choice.has_ssrc;
    case stream_option:
      if (!read_number(max_stream_number) || value == 0) break;
      choice.stream_number = static_cast<int32_t>(value);
      return true;
    case port_option:
      if (!read_number(max_port)) break;
      choice.port = static_cast<int32_t>(value);
      return true;
    case 's':
      if (!read_number(max_shift)) break;
      run.shift = static_cast<int32_t>(value);
      return true;
    case base_delay_option:
      if (!read_number(max_base_delay)) break;
      run.base_delay = static_cast<int32_t>(value);
      return true;
  }
  return false;
}

// Takes the options of the live relay; false for one of capture to
// capture or a bad number.
bool take_relay_option(int letter, const char* argument,
                       replay_options& options) {
  relay_request& relay = options.relay;
  uint64_t value = 0;
  switch (letter) {
    case listen_option:
      relay.listen_text = argument;
      options.live = true;
      return true;
    case to_option:
      relay.target_text = argument;
      return true;
    case rtcp_option:
      relay.rtcp = true;
      return true;
    case duration_option:
      if (!read_whole_number(argument, 1, max_duration_s, number_base::decimal,
                             value)) {
        return false;
      }
      relay.duration_ms = static_cast<int64_t>(value) * ms_per_s;
      return true;
  }
  return false;
}

// The name of an option by its value, for messages.
std::string option_name(int letter) {
  if (letter == 's') return "-s";
  for (const option& entry : long_options) {
    if (entry.val == letter) return std::string("--") + entry.name;
  }
  return "";
}

// Takes one option; false with error set when its argument is bad.
bool take_option(int letter, const char* argument, replay_options& options,
                 std::string& error) {
  impairment_request& run = options.request;
  switch (letter) {
    case 'i':
      run.profile_path = argument;
      return true;
    case 'o':
      run.output_path = argument;
      return true;
    case capture_option:
      run.choice.capture_path = argument;
      return true;
    case repeat_option:
      run.repeat = true;
      return true;
    case all_option:
      run.all = true;
      return true;
    case json_option:
      options.json = true;
      return true;
  }
  if (take_number(letter, argument, run) ||
      take_relay_option(letter, argument, options)) {
    return true;
  }
  error = "bad value for " + option_name(letter) + ": " + argument;
  return false;
}

// The options of the live relay: what it needs, and what it has no use
// for; the options they share go to the relay's request.
bool check_relay_options(replay_options& options, std::string& error) {
  const impairment_request& run = options.request;
  relay_request& relay = options.relay;
  if (run.choice.capture_path != nullptr || run.output_path != nullptr) {
    error = "--listen relays live: leave out --capture and -o";
  } else if (run.all) {
    error =
        "--all plays onto every stream of a capture: leave it out with "
        "--listen";
  } else if (relay.target_text == nullptr) {
    error = "no target: give the receiver's ADDR:PORT with --to";
  } else if (run.choice.stream_number != 0 || run.choice.port >= 0 ||
             run.shift != 0) {
    error =
        "--stream, --port and -s apply to a capture: leave them out "
        "with --listen";
  } else {
    relay.profile_path = run.profile_path;
    relay.base_delay = run.base_delay;
    relay.repeat = run.repeat;
    relay.has_ssrc = run.choice.has_ssrc;
    relay.ssrc = run.choice.ssrc;
    return true;
  }
  return false;
}

// The options a run needs, and those that exclude each other.
bool check_options(replay_options& options, std::string& error) {
  const impairment_request& run = options.request;
  const relay_request& relay = options.relay;
  if (run.profile_path == nullptr) {
    error = "no profile: give it with -i";
  } else if (options.live) {
    return check_relay_options(options, error);
  } else if (relay.target_text != nullptr || relay.rtcp ||
             relay.duration_ms != 0) {
    error =
        "--to, --rtcp and --duration apply to the live relay: give "
        "--listen";
  } else if (run.choice.capture_path == nullptr) {
    error = "no capture: give the clean one with --capture";
  } else if (std::strcmp(run.choice.capture_path, "-") == 0) {
    error =
        "--capture - would read standard input: give the capture as a "
        "file, which is read twice";
  } else if (run.output_path == nullptr) {
    error = "no output: give the impaired capture's name with -o";
  } else if (run.all && (run.choice.has_ssrc || run.choice.stream_number != 0 ||
                         run.choice.port >= 0)) {
    error = "--all takes every stream: leave out --stream, --ssrc and --port";
  } else if (run.choice.has_ssrc && run.choice.stream_number != 0) {
    error = "--ssrc and --stream exclude each other: choose by one";
  } else {
    return true;
  }
  return false;
}

}  // namespace

replay_action parse_replay_command_line(int argc, char** argv,
                                        replay_options& options,
                                        std::string& error) {
  const replay_action scanned = scan_options(
      argc, argv, short_options, long_options, help_option, version_option,
      [&options, &error](int letter, const char* argument) {
        return take_option(letter, argument, options, error);
      },
      error);
  if (scanned != replay_action::run) return scanned;
  return check_options(options, error) ? replay_action::run
                                       : replay_action::usage_error;
}

void print_replay_help(FILE* out) {
  std::fputs(
      "\nPlay a delay and loss profile onto the RTP stream of a capture, or "
      "live\n"
      "\nUsage: profile2rtp -i PROFILE --capture CLEAN -o IMPAIRED "
      "[options]\n"
      "       profile2rtp -i PROFILE|FOLDER --capture CLEAN -o IMPAIRED --all "
      "[options]\n"
      "       profile2rtp -i PROFILE --listen ADDR:PORT --to ADDR:PORT "
      "[options]\n"
      "-i <profile>        the profile: one line per packet, its delay in ms "
      "or -1 for lost\n"
      "--capture <file>    the clean pcap or pcapng capture of the stream\n"
      "-o <file>           write the impaired capture there, of the same "
      "format\n"
      "--ssrc <ssrc>       take the stream of this SSRC (decimal or 0x-hex)\n"
      "--stream <n>        take the n-th stream, as rtp2profile --list "
      "numbers them\n"
      "--port <port>       choose among the streams those to or from this "
      "port\n"
      "-s <shift>          give the first packet the profile's line shift+1\n"
      "--base-delay <ms>   add this to every delay (0 to 1999)\n"
      "--repeat            take the profile again from its first line where "
      "it ends\n"
      "--all               play onto every stream: the profile, or a folder's "
      "stream-N.txt\n"
      "--listen <addr:port>\n"
      "                    relay live: receive UDP there (not on Windows)\n"
      "--to <addr:port>    and forward it to the receiver there\n"
      "--rtcp              relay the ports + 1 too, unimpaired\n"
      "--duration <s>      end the relay after this many seconds\n"
      "--json              print the summary as JSON\n"
      "--help              print this help text\n"
      "--version           print the version\n",
      out);
}

bool asks_for_replay_json(int argc, char** argv) {
  return asks_for_option(argc, argv, long_options, "json");
}

void print_replay_version(FILE* out) {
  std::fprintf(out, "profile2rtp %s\n", PROFILE2PATTERN_VERSION);
}

}  // namespace profile2pattern
