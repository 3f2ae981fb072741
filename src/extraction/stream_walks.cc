// Each walk reads a spill once and hands every record to the state of its
// stream, found by its tag: a jitter meter, or a window into sequence order
// in front of the line's meter or the delays.  The early lines are the
// line's states themselves, fed as the capture is read.
#include "extraction/stream_walks.h"

#include <cstring>
#include <memory>

namespace profile2pattern {
namespace {

constexpr int no_place = -1;

// A transit in 16 bytes: its stream's tag, its sequence number and its
// transit, in the machine's own byte order; then, for the delays from the
// lower line, which need it, its send time.
constexpr size_t transit_record_size = 16;
constexpr size_t sent_transit_record_size = 24;

struct transit_record {
  uint32_t tag;
  int32_t sequence;
  double send_ns;
  double transit_ns;
};

void put_transit(record_spill& spill, const transit_record& transit,
                 bool with_send) {
  unsigned char* out = spill.next_record();
  std::memcpy(out, &transit.tag, 4);
  std::memcpy(out + 4, &transit.sequence, 4);
  std::memcpy(out + 8, &transit.transit_ns, 8);
  if (with_send) std::memcpy(out + 16, &transit.send_ns, 8);
}

transit_record get_transit(const unsigned char* in, bool with_send) {
  transit_record transit{};
  std::memcpy(&transit.tag, in, 4);
  std::memcpy(&transit.sequence, in + 4, 4);
  std::memcpy(&transit.transit_ns, in + 8, 8);
  if (with_send) std::memcpy(&transit.send_ns, in + 16, 8);
  return transit;
}

size_t transit_record_size_of(bool with_send) {
  return with_send ? sent_transit_record_size : transit_record_size;
}

// Whether spill's transits hold their send times.
bool holds_send(const record_spill& spill) {
  return spill.record_size() == sent_transit_record_size;
}

// One stream's transits gathered for its delays, a field to a column.
struct transit_columns {
  std::vector<int32_t> sequences;
  std::vector<double> send_ns;
  std::vector<double> transit_ns;

  size_t size() const { return sequences.size(); }
  void add(const transit_record& transit) {
    sequences.push_back(transit.sequence);
    send_ns.push_back(transit.send_ns);
    transit_ns.push_back(transit.transit_ns);
  }
  void clear() {
    sequences.clear();
    send_ns.clear();
    transit_ns.clear();
  }
  transit_run run() const {
    return {sequences.data(), send_ns.data(), transit_ns.data(), size()};
  }
};

// The place of each tag's stream among those a walk takes, or no_place.
class tag_places {
 public:
  void set(uint32_t tag, int place) {
    if (tag >= places_.size()) places_.resize(tag + 1, no_place);
    places_[tag] = place;
  }
  int place_of(uint32_t tag) const {
    return tag < places_.size() ? places_[tag] : no_place;
  }

 private:
  std::vector<int> places_;
};

// Hands each packet of a taken stream to state.take(packet) at its place.
template <typename state_type>
struct tagged_walk {
  tag_places places;
  std::vector<state_type>* states;

  static void visit(void* context, const spilled_packet& spilled) {
    auto& walk = *static_cast<tagged_walk*>(context);
    const int place = walk.places.place_of(spilled.tag);
    if (place != no_place) (*walk.states)[place]->take(spilled);
  }
};

template <typename state_type>
bool walk_spill(packet_spill& spill, tagged_walk<state_type>& walk,
                std::string& reason) {
  return spill.replay({tagged_walk<state_type>::visit, &walk}, reason);
}

struct arrival_state {
  jitter_meter meter;
  int32_t clock_rate;
  void take(const spilled_packet& spilled) {
    meter.add(spilled.packet.arrival_ns, spilled.packet.timestamp, clock_rate);
  }
};

// A stream's packets in arrival order into its jitter meter, and in
// sequence order into its line's meter, its transits into a spill where
// one is given and, with a sent capture, into the shift to its numbers.
struct line_state {
  line_state(int32_t rate, int32_t max_lateness, const sent_index* sent,
             record_spill* spill = nullptr, uint32_t spill_tag = 0)
      : clock_rate(rate),
        meter(rate),
        window(max_lateness, {ordered, this}),
        transits(spill),
        tag(spill_tag) {
    if (sent != nullptr && sent->span() <= max_profile_lines) {
      shift = std::make_unique<sent_shift>(*sent);
    }
  }
  void take(const spilled_packet& spilled) {
    arrivals.add(spilled.packet.arrival_ns, spilled.packet.timestamp,
                 clock_rate);
    if (spilled.first_arrival)
      in_order = window.add(spilled.packet) && in_order;
  }
  static void ordered(void* context, const stream_packet& packet) {
    auto& state = *static_cast<line_state*>(context);
    double send = 0;
    double transit = 0;
    if (state.meter.add(packet, send, transit) && state.transits != nullptr) {
      put_transit(*state.transits, {state.tag, packet.sequence, send, transit},
                  holds_send(*state.transits));
    }
    if (state.shift) state.shift->add(packet);
  }

  int32_t clock_rate;
  jitter_meter arrivals;
  transit_meter meter;
  std::unique_ptr<sent_shift> shift;
  sequence_window window;
  record_spill* transits;
  uint32_t tag;
  // No first arrival came later than the window holds: a window as deep
  // as the stream's lateness holds every one.
  bool in_order = true;
};

// Ends a walk's line from state, whose window is finished: refused, or
// measured and checked for the delays.
void finish_line(const line_state& state, profile_walk& walk) {
  walk.arrival = state.arrivals.figures();
  walk.going = state.meter.finish(walk.outcome, walk.transits);
  if (!walk.going || walk.sent == nullptr) return;
  if (walk.sent->span() > max_profile_lines) {
    walk.outcome.status = delay_status::too_long;
    walk.outcome.bad_delay = walk.sent->span();
    walk.going = false;
  } else if (!state.shift->found(walk.shift)) {
    walk.outcome.status = delay_status::no_sent_match;
    walk.going = false;
  }
}

// A walk's line, measured from the spill.
struct walk_line_state : line_state {
  explicit walk_line_state(profile_walk& taken)
      : line_state(taken.options.clock_rate, taken.stream->max_lateness,
                   taken.sent),
        walk(&taken) {}
  profile_walk* walk;
};

// Writes a walk's lines to its profile writer.
void write_lines(void* context, const int32_t* values, size_t count) {
  auto& out = *static_cast<profile_writer*>(context);
  for (size_t i = 0; i < count; ++i) out.put(values[i]);
}

void drop_lines(void*, const int32_t*, size_t) {}

// A going walk's packets, or its early transits, in sequence order into
// its delays, whose lines go to lines.
struct delay_state {
  delay_state(profile_walk& taken, profile_line_sink lines)
      : walk(&taken), window(taken.stream->max_lateness, {ordered, this}) {
    if (taken.sent != nullptr) {
      from_sent = std::make_unique<sent_delays>(
          *taken.sent, taken.shift, taken.options.keep_transits, lines);
    } else {
      fastest = std::make_unique<fastest_delays>(taken.transits, taken.options,
                                                 lines);
    }
  }
  void take(const spilled_packet& spilled) {
    if (spilled.first_arrival) window.add(spilled.packet);
  }
  void take(const transit_run& run) { fastest->add_transits(run); }
  static void ordered(void* context, const stream_packet& packet) {
    auto& state = *static_cast<delay_state*>(context);
    if (state.fastest) {
      state.fastest->add(packet);
    } else {
      state.from_sent->add(packet);
    }
  }

  profile_walk* walk;
  std::unique_ptr<fastest_delays> fastest;
  std::unique_ptr<sent_delays> from_sent;
  sequence_window window;
};

// Hands the early transits of each taken stream to its delay state, runs
// of one stream's transits at a time.
struct transit_walk_of_states {
  tag_places places;
  std::vector<std::unique_ptr<delay_state>>* states;
  bool with_send;

  static constexpr size_t run_capacity = 256;
  transit_columns run{};
  int place = no_place;

  void hand_on() {
    if (run.size() > 0) (*states)[place]->take(run.run());
    run.clear();
  }
  void add(const transit_record& transit) {
    const int to = places.place_of(transit.tag);
    if (to == no_place) return;
    if (to != place || run.size() == run_capacity) {
      hand_on();
      place = to;
    }
    run.add(transit);
  }
  static void visit(void* context, const unsigned char* records,
                    size_t records_count) {
    auto& walk = *static_cast<transit_walk_of_states*>(context);
    const size_t size = transit_record_size_of(walk.with_send);
    for (size_t i = 0; i < records_count; ++i) {
      walk.add(get_transit(records + i * size, walk.with_send));
    }
    walk.hand_on();
  }
};

}  // namespace

bool measure_arrivals(packet_spill& spill,
                      const std::vector<rtp_stream>& streams,
                      const std::vector<int32_t>& clock_rates,
                      std::vector<arrival_figures>& figures,
                      std::string& reason) {
  std::vector<std::unique_ptr<arrival_state>> states;
  tagged_walk<std::unique_ptr<arrival_state>> tagged{{}, &states};
  for (size_t i = 0; i < streams.size(); ++i) {
    if (!streams[i].spilled) continue;
    tagged.places.set(streams[i].spill_tag, static_cast<int>(states.size()));
    states.push_back(std::make_unique<arrival_state>());
    states.back()->clock_rate = clock_rates[i];
  }
  if (!walk_spill(spill, tagged, reason)) return false;
  figures.assign(streams.size(), arrival_figures{});
  size_t next = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].spilled) figures[i] = states[next++]->meter.figures();
  }
  return true;
}

bool measure_lines(packet_spill& spill, std::vector<profile_walk>& walks,
                   std::string& reason) {
  std::vector<std::unique_ptr<walk_line_state>> states;
  tagged_walk<std::unique_ptr<walk_line_state>> tagged{{}, &states};
  for (profile_walk& walk : walks) {
    if (!walk.going || walk.early) continue;
    tagged.places.set(walk.stream->spill_tag, static_cast<int>(states.size()));
    states.push_back(std::make_unique<walk_line_state>(walk));
  }
  if (states.empty()) return true;
  if (!walk_spill(spill, tagged, reason)) return false;
  for (auto& state : states) {
    state->window.finish();
    finish_line(*state, *state->walk);
  }
  return true;
}

bool take_delays(packet_spill& spill, early_lines* early,
                 std::vector<profile_walk>& walks, std::string& reason) {
  std::vector<std::unique_ptr<delay_state>> states;
  tagged_walk<std::unique_ptr<delay_state>> from_packets{{}, &states};
  transit_walk_of_states from_transits{
      {}, &states, early != nullptr && holds_send(early->transits())};
  for (profile_walk& walk : walks) {
    if (!walk.going) continue;
    profile_line_sink lines{drop_lines, nullptr};
    if (walk.out != nullptr) lines = {write_lines, walk.out};
    states.push_back(std::make_unique<delay_state>(walk, lines));
    if (states.back()->fastest &&
        !states.back()->fastest->start(walk.outcome)) {
      walk.going = false;
      continue;
    }
    const int place = static_cast<int>(states.size() - 1);
    (walk.early ? from_transits.places : from_packets.places)
        .set(walk.stream->spill_tag, place);
  }
  bool any_early = false;
  bool any_late = false;
  for (auto& state : states) {
    if (!state->walk->going) continue;
    (state->walk->early ? any_early : any_late) = true;
  }
  if ((any_late && !walk_spill(spill, from_packets, reason)) ||
      (any_early &&
       !early->transits().replay(
           {transit_walk_of_states::visit, &from_transits}, reason))) {
    return false;
  }
  for (auto& state : states) {
    profile_walk& walk = *state->walk;
    if (!walk.going) continue;
    state->window.finish();
    if (state->fastest) {
      state->fastest->finish(walk.outcome);
    } else {
      state->from_sent->finish(walk.outcome);
    }
    walk.going = walk.outcome.status == delay_status::done;
  }
  return true;
}

namespace {

struct arrival_walk {
  tag_places places;
  const std::vector<arrival_sink>* sinks;
  static void visit(void* context, const spilled_packet& spilled) {
    auto& walk = *static_cast<arrival_walk*>(context);
    const int place = walk.places.place_of(spilled.tag);
    if (place == no_place) return;
    const arrival_sink& sink = (*walk.sinks)[static_cast<size_t>(place)];
    sink.take(sink.context, spilled.packet);
  }
};

}  // namespace

bool walk_arrivals(packet_spill& spill,
                   const std::vector<const rtp_stream*>& streams,
                   const std::vector<arrival_sink>& sinks,
                   std::string& reason) {
  arrival_walk walk{{}, &sinks};
  for (size_t i = 0; i < streams.size(); ++i) {
    walk.places.set(streams[i]->spill_tag, static_cast<int>(i));
  }
  return spill.replay({arrival_walk::visit, &walk}, reason);
}

struct early_lines::state : line_state {
  using line_state::line_state;
};

early_lines::early_lines(owned_file scratch, bool with_send)
    : transits_(std::move(scratch), transit_record_size_of(with_send)) {}

early_lines::~early_lines() = default;

void early_lines::take(const spilled_packet& spilled, int32_t clock_rate) {
  const uint32_t tag = spilled.tag;
  if (tag >= max_streams) return;
  if (tag >= states_.size()) {
    // A tag's first packet comes before any other of it: a tag seen without
    // a state had no rate to guess, and is measured from the spill.
    states_.resize(tag + 1);
    if (clock_rate > 0) {
      states_[tag] = std::make_unique<state>(clock_rate, early_depth - 1,
                                             nullptr, &transits_, tag);
    }
  }
  if (!states_[tag]) return;
  // Once a packet came later than the window holds, the stream is measured
  // from the spill, and its state takes no more.
  if (states_[tag]->in_order) states_[tag]->take(spilled);
}

void early_lines::take_over(profile_walk& walk) const {
  const uint32_t tag = walk.stream->spill_tag;
  if (!walk.going || walk.sent != nullptr || tag >= states_.size() ||
      !states_[tag] || !states_[tag]->in_order ||
      states_[tag]->clock_rate != walk.options.clock_rate) {
    return;
  }
  finish_line(*states_[tag], walk);
  walk.early = true;
}

bool early_lines::finish(std::string& reason) {
  for (auto& early : states_) {
    if (early && early->in_order) early->window.finish();
  }
  return transits_.finish_writing(reason);
}

}  // namespace profile2pattern
