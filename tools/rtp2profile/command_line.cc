// rtp2profile's options through getopt_long, as the converter reads its
// own; numbers are read whole, so that a typing slip is refused.
#include "command_line.h"

#include <getopt.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/option_scan.h"
#include "text/whole_number.h"

namespace profile2pattern {
namespace {

// Values of the long options: above every character getopt can answer.
enum long_option_value : int {
  list_option = 256,
  ssrc_option,
  stream_option,
  port_option,
  clock_rate_option,
  events_option,
  min_delay_option,
  deskew_option,
  sent_option,
  sent_port_option,
  packets_option,
  all_option,
  json_option,
  help_option,
  version_option,
};

const option long_options[] = {
    {"list", no_argument, nullptr, list_option},
    {"ssrc", required_argument, nullptr, ssrc_option},
    {"stream", required_argument, nullptr, stream_option},
    {"port", required_argument, nullptr, port_option},
    {"clock-rate", required_argument, nullptr, clock_rate_option},
    {"events", required_argument, nullptr, events_option},
    {"min-delay", required_argument, nullptr, min_delay_option},
    {"deskew", no_argument, nullptr, deskew_option},
    {"sent", required_argument, nullptr, sent_option},
    {"sent-port", required_argument, nullptr, sent_port_option},
    {"packets", required_argument, nullptr, packets_option},
    {"all", no_argument, nullptr, all_option},
    {"json", no_argument, nullptr, json_option},
    {"help", no_argument, nullptr, help_option},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// The colons give -i and -o a value. getopt answers '?' both for -? and for a bad option, so the
// parser has to tell the two apart.
constexpr const char* short_options = "i:o:?";

// The ranges of the numeric options.
constexpr uint64_t max_ssrc = 0xffffffffu;
constexpr uint64_t max_stream_number = 1000000;
constexpr uint64_t max_port = 65535;
// Far above any RTP clock; the send-time arithmetic holds up to 2^31 Hz.
constexpr uint64_t max_clock_rate = 1000000000;
// The help text states the same range, 0 to 1999; change both together.
constexpr uint64_t max_min_delay = 1999;
// The largest type that take_clock_rate uses as an index into payload_clock_rates.
constexpr uint64_t max_payload_type = payload_type_count - 1;

// Takes --clock-rate's HZ, or PT=HZ for one payload type; false when it is
// neither.
bool take_clock_rate(const char* argument, capture_request& request) {
  const std::string text = argument;
  // Without '=' the rate is meant for every stream, as in 48000; 111=48000 is split at the first
  // '=' into type 111 and rate 48000.
  const size_t equals = text.find('=');
  uint64_t rate = 0;
  if (equals == std::string::npos) {
    if (!read_whole_number(argument, 1, max_clock_rate, number_base::decimal,
                           rate)) {
      return false;
    }
    // The cast loses nothing, as max_clock_rate is below the largest int32_t, 2147483647.
    request.clock_rate = static_cast<int32_t>(rate);
    return true;
  }
  uint64_t type = 0;
  if (!read_whole_number(text.substr(0, equals).c_str(), 0, max_payload_type,
                         number_base::decimal, type) ||
      !read_whole_number(text.substr(equals + 1).c_str(), 1, max_clock_rate,
                         number_base::decimal, rate)) {
    return false;
  }
  // Stored only after both halves were read, so a bad rate leaves the table as it was. Each use
  // sets one slot: the option can be repeated for other types, and for the same type the last one
  // wins.
  request.payload_clock_rates[type] = static_cast<int32_t>(rate);
  return true;
}

// Takes a numeric option's argument; false when it is no number in range.
bool take_number(int letter, const char* argument, capture_request& request) {
  uint64_t value = 0;
  const auto read_number = [argument, &value](uint64_t low, uint64_t high) {
    return read_whole_number(argument, low, high, number_base::decimal, value);
  };
  switch (letter) {
    case ssrc_option:
      request.has_ssrc = read_whole_number(argument, 0, max_ssrc,
                                           number_base::decimal_or_hex, value);
      request.ssrc = static_cast<uint32_t>(value);
      return request.has_ssrc;
    case stream_option:
      if (!read_number(1, max_stream_number)) break;
      request.stream_number = static_cast<int32_t>(value);
      return true;
    case port_option:
      if (!read_number(0, max_port)) break;
      request.port = static_cast<int32_t>(value);
      return true;
    case sent_port_option:
      if (!read_number(0, max_port)) break;
      request.sent_port = static_cast<int32_t>(value);
      return true;
    case clock_rate_option:
      return take_clock_rate(argument, request);
    case events_option:
      if (!read_number(0, max_payload_type)) break;
      request.event_types.set(value);
      return true;
    case min_delay_option:
      if (!read_number(0, max_min_delay)) break;
      request.min_delay = static_cast<int32_t>(value);
      return true;
  }
  return false;
}

// The name of a long option by its value, for messages.
const char* option_name(int letter) {
  // The loop also visits the closing entry, whose name is null and whose value is 0, so letter
  // must not be 0. The numeric options that lead here are all above 255.
  for (const option& entry : long_options) {
    if (entry.val == letter) return entry.name;
  }
  return "";
}

// Takes one option; false with error set when its argument is bad.
bool take_option(int letter, const char* argument, capture_options& options,
                 std::string& error) {
  capture_request& request = options.request;
  switch (letter) {
    case 'i':
      // The paths are kept as pointers to the words of argv, not as copies, so argv must outlive
      // the options.
      request.capture_path = argument;
      return true;
    case 'o':
      request.profile_path = argument;
      return true;
    case sent_option:
      request.sent_path = argument;
      return true;
    case packets_option:
      request.packets_path = argument;
      return true;
    case list_option:
      request.list = true;
      return true;
    case deskew_option:
      request.deskew = true;
      return true;
    case all_option:
      request.all = true;
      return true;
    case json_option:
      options.json = true;
      return true;
  }
  // What is left by now are the numeric options. The message gives the full name even if a short
  // form was typed: --po 5004x is reported as --port.
  if (take_number(letter, argument, request)) return true;
  error =
      std::string("bad value for --") + option_name(letter) + ": " + argument;
  return false;
}

// "-o", "-o and --all", "-o, --packets and --all": names as a list.
std::string names_text(const std::vector<const char*>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    text += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// What --list cannot go with, named together where it is more than one.
void check_list(const capture_request& request,
                std::vector<std::string>& conflicts) {
  if (!request.list) return;
  std::vector<const char*> given;
  if (request.profile_path != nullptr) given.push_back("-o");
  if (request.packets_path != nullptr) given.push_back("--packets");
  if (request.all) given.push_back("--all");
  if (given.size() > 1) {
    conflicts.push_back("--list writes nothing but the list: leave out " +
                        names_text(given));
  } else if (request.profile_path != nullptr) {
    conflicts.push_back("--list writes no profile: leave out -o");
  } else if (request.packets_path != nullptr) {
    conflicts.push_back("--list writes no packet table: leave out --packets");
  } else if (request.all) {
    conflicts.push_back(
        "--all and --list exclude each other: --list writes no profile");
  }
}

// What --all needs and cannot go with, but for --list, which check_list
// names.
void check_all(const capture_request& request,
               std::vector<std::string>& conflicts) {
  if (!request.all || request.list) return;
  if (request.profile_path == nullptr) {
    conflicts.push_back(
        "--all writes a profile per stream: give their folder with -o");
  } else if (std::string(request.profile_path) == standard_output_name) {
    conflicts.push_back(
        "--all writes its profiles into a folder: -o - names none");
  }
  if (request.stream_number != 0) {
    conflicts.push_back("--all takes every stream: leave out --stream");
  }
  if (request.packets_path != nullptr) {
    conflicts.push_back(
        "--packets writes the table of one stream: leave out --all");
  }
}

// What --sent cannot go with, and --sent-port needs.
void check_sent(const capture_request& request,
                std::vector<std::string>& conflicts) {
  const bool sent = request.sent_path != nullptr;
  if (sent && request.deskew) {
    conflicts.push_back(
        "--sent and --deskew exclude each other: the sent capture is on "
        "the same clock");
  }
  if (request.sent_port >= 0 && !sent) {
    conflicts.push_back(
        "--sent-port chooses the stream of the sent capture: give --sent");
  }
  if (sent && std::string(request.sent_path) == standard_input_name) {
    conflicts.push_back(
        "--sent - would read standard input: give the sent capture as a "
        "file");
  }
  if (sent && request.min_delay != 0) {
    conflicts.push_back(
        "--min-delay does not apply with --sent: its delays are true ones");
  }
}

// The options that exclude each other, or that a run needs; error names
// every conflict of the command line, one after the other.
bool check_options(const capture_options& options, std::string& error) {
  const capture_request& request = options.request;
  std::vector<std::string> conflicts;
  if (request.capture_path == nullptr) {
    conflicts.push_back("no capture: give it with -i");
  }
  if (!request.list && request.packets_path != nullptr &&
      request.profile_path != nullptr &&
      std::string(request.packets_path) == request.profile_path) {
    conflicts.push_back("-o and --packets name one file: give each its own");
  }
  check_list(request, conflicts);
  check_all(request, conflicts);
  if (request.has_ssrc && request.stream_number != 0) {
    conflicts.push_back(
        "--ssrc and --stream exclude each other: choose by one");
  }
  check_sent(request, conflicts);
  if (request.deskew && request.min_delay != 0) {
    conflicts.push_back(
        "--deskew and --min-delay exclude each other: --min-delay adds to "
        "delays from the fastest packet, --deskew takes them from the skew "
        "line");
  }
  for (size_t i = 0; i < conflicts.size(); ++i) {
    error += (i == 0 ? "" : "; ") + conflicts[i];
  }
  return conflicts.empty();
}

}  // namespace

capture_action parse_capture_command_line(int argc, char** argv,
                                          capture_options& options,
                                          std::string& error) {
  const capture_action scanned = scan_options(
      argc, argv, short_options, long_options, help_option, version_option,
      [&options, &error](int letter, const char* argument) {
        return take_option(letter, argument, options, error);
      },
      error);
  if (scanned != capture_action::run) return scanned;
  return check_options(options, error) ? capture_action::run
                                       : capture_action::usage_error;
}

void print_capture_help(FILE* out) {
  std::fputs(
      "\nTurn the RTP stream of a pcap or pcapng capture into its delay and "
      "error profile\n"
      "\nUsage: rtp2profile -i CAPTURE [-o PROFILE] [options]\n"
      "       rtp2profile -i CAPTURE --all -o FOLDER [options]\n"
      "-i <capture>        the capture to read, - for standard input\n"
      "-o <profile>        write the profile there: one line per packet, "
      "its delay in ms or -1 for lost\n"
      "--list              list the capture's RTP streams (of --ssrc or "
      "--port) "
      "and stop\n"
      "--ssrc <ssrc>       take the stream of this SSRC (decimal or 0x-hex)\n"
      "--stream <n>        take the n-th stream of --list\n"
      "--port <port>       choose among the streams those to or from this "
      "port\n"
      "--clock-rate <hz>   the RTP clock rate of every stream, or <pt>=<hz> "
      "of one payload\n"
      "                    type (repeatable); without it, the capture's SDP "
      "or RFC 3551\n"
      "--events <pt>       this payload type carries telephone events (RFC "
      "4733), as SDP's\n"
      "                    telephone-event does (repeatable)\n"
      "--min-delay <ms>    add this to every delay from the fastest packet "
      "(0 to 1999)\n"
      "--deskew            remove the clock skew between sender and "
      "receiver\n"
      "--sent <capture>    take true delays against a capture at the sender "
      "on the same clock\n"
      "                    (the capture itself, where it holds both legs of "
      "a relay)\n"
      "--sent-port <port>  choose the sent capture's stream of those to or "
      "from this port\n"
      "--packets <file>    write a tab-separated table of the stream's "
      "packets as they arrived\n"
      "--all               write every stream's profile (of --ssrc or --port) "
      "as stream-N.txt\n"
      "                    into the folder -o names, made if missing\n"
      "--json              print the summary or the list as JSON\n"
      "-?, --help          print this help text\n"
      "--version           print the version\n"
      "\nEvery option in full: man rtp2profile\n",
      out);
}

bool asks_for_capture_json(int argc, char** argv) {
  // Passing the option table lets a shortened --json be recognised among the other names.
  return asks_for_option(argc, argv, long_options, "json");
}

void print_capture_version(FILE* out) {
  // PROFILE2PATTERN_VERSION has to be a string, as it is printed with %s.
  std::fprintf(out, "rtp2profile %s\n", PROFILE2PATTERN_VERSION);
}

}  // namespace profile2pattern
