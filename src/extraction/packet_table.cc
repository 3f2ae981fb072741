// Each row follows its packet through the same figures as the summary: the
// jitter meter in arrival order, and the transit and delay of its line.
#include "extraction/packet_table.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "delays/jitter_meter.h"
#include "text/number_text.h"

namespace profile2pattern {
namespace {

constexpr int64_t ns_per_s = 1000000000;
constexpr double ns_per_ms = 1e6;
constexpr int64_t unseen = INT64_MIN;

constexpr const char* header_row =
    "seq\ttimestamp\tarrival\tdelta_ms\tjitter_ms\ttransit_ms\tdelay_ms\t"
    "status\n";

// A packet's place among those before it.
enum class row_status { ok, duplicate, reordered, restart, event };

const char* status_name(row_status status) {
  switch (status) {
    case row_status::duplicate:
      return "duplicate";
    case row_status::reordered:
      return "reordered";
    case row_status::restart:
      return "restart";
    case row_status::event:
      return "event";
    case row_status::ok:
      break;
  }
  return "ok";
}

// Walks the arrivals, telling each packet's place among those before it.
class row_walk {
 public:
  explicit row_walk(const packet_table_source& source)
      : source_(source),
        first_arrival_(source.delays->transit_ns.size(), unseen) {}

  // Writes the next packet's row; false on a failed write.
  bool write_row(FILE* out, const spilled_packet& spilled);

  bool written_ = true;

 private:
  bool on_a_line(int64_t line) const {
    return line >= 0 && line < static_cast<int64_t>(first_arrival_.size());
  }
  row_status status_of(int64_t line, const stream_packet& packet);
  void write_delay_fields(FILE* out, int64_t line, const stream_packet& packet);

  const packet_table_source& source_;
  jitter_meter meter_;
  std::vector<int64_t> first_arrival_;  // by line: its first packet's
  uint64_t rows_ = 0;
  uint64_t metered_ = 0;  // the rows in the arrival figures
  bool had_packet_ = false;
  int32_t highest_ = 0;
};

row_status row_walk::status_of(int64_t line, const stream_packet& packet) {
  if (rows_ == 0) {
    highest_ = packet.sequence;
    return source_.restarts ? row_status::restart : row_status::ok;
  }
  if (on_a_line(line) && first_arrival_[line] != unseen) {
    return row_status::duplicate;
  }
  const bool late = packet.sequence < highest_;
  if (!late) highest_ = packet.sequence;
  return late ? row_status::reordered : row_status::ok;
}

// The transit and the delay: the line's for its first packet, and for a
// copy the same send time against its own arrival.  Empty fields outside
// the profile, as packets outside a sent capture's span are.
void row_walk::write_delay_fields(FILE* out, int64_t line,
                                  const stream_packet& packet) {
  const std::vector<double>& transits = source_.delays->transit_ns;
  if (!on_a_line(line) || std::isnan(transits[line])) {
    std::fputs("\t\t", out);
    return;
  }
  const double transit =
      transits[line] +
      static_cast<double>(packet.arrival_ns - first_arrival_[line]);
  const int64_t delay = ceil_ms(transit) + source_.min_delay;
  std::fprintf(out, "\t%s\t%" PRId64, fixed_text(transit / ns_per_ms, 6).text,
               delay);
}

bool row_walk::write_row(FILE* out, const spilled_packet& spilled) {
  const stream_packet& packet = spilled.packet;
  const int64_t line = packet.sequence - source_.delays->first_line_sequence;
  row_status status = status_of(line, packet);
  const bool first = status != row_status::duplicate;
  if (first && on_a_line(line)) first_arrival_[line] = packet.arrival_ns;
  // A telephone event's timestamp is its event's start: out of the
  // arrival figures, as in the summary.
  const bool event = source_.event_types.test(spilled.payload_type);
  if (event && first) status = row_status::event;
  if (!event) {
    had_packet_ = metered_++ > 0;
    meter_.add(packet.arrival_ns, packet.timestamp, source_.clock_rate);
  }
  ++rows_;
  std::fprintf(out, "%u\t%" PRIu32 "\t%s\t",
               static_cast<uint16_t>(packet.sequence), packet.timestamp,
               arrival_text(packet.arrival_ns).c_str());
  if (!event && had_packet_) {
    std::fprintf(out, "%s\t%s", fixed_text(meter_.last_delta_ms(), 3).text,
                 fixed_text(meter_.jitter_ms(), 3).text);
  } else {
    std::fputc('\t', out);
  }
  write_delay_fields(out, line, packet);
  std::fprintf(out, "\t%s\n", status_name(status));
  return !std::ferror(out);
}

}  // namespace

std::string arrival_text(int64_t arrival_ns) {
  int64_t seconds = arrival_ns / ns_per_s;
  int64_t rest = arrival_ns % ns_per_s;
  if (rest < 0) {
    rest += ns_per_s;
    --seconds;
  }
  char text[number_text_capacity];
  std::snprintf(text, sizeof text, "%" PRId64 ".%09" PRId64, seconds, rest);
  return text;
}

bool write_packet_table(FILE* out, const packet_table_source& source) {
  if (std::fputs(header_row, out) == EOF) return false;
  row_walk walk(source);
  const bool walked = source.rows([&walk, out](const spilled_packet& packet) {
    if (walk.written_) walk.written_ = walk.write_row(out, packet);
  });
  return walked && walk.written_;
}

}  // namespace profile2pattern
