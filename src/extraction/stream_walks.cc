// Each walk reads the spill once and hands every packet to the state of
// its stream, found by its tag: a jitter meter, or a window into sequence
// order in front of the line's meter or the delays.
#include "extraction/stream_walks.h"

#include <memory>

namespace profile2pattern {
namespace {

constexpr int no_place = -1;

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

// A going walk's packets in arrival order into its jitter meter, and in
// sequence order into its line's meter and, with a sent capture, the shift
// to its numbers.
struct line_state {
  explicit line_state(profile_walk& walk)
      : walk(&walk),
        meter(walk.options.clock_rate),
        window(walk.stream->max_lateness, {ordered, this}) {
    if (walk.sent != nullptr && walk.sent->span() <= max_profile_lines) {
      shift = std::make_unique<sent_shift>(*walk.sent);
    }
  }
  void take(const spilled_packet& spilled) {
    arrivals.add(spilled.packet.arrival_ns, spilled.packet.timestamp,
                 walk->options.clock_rate);
    if (spilled.first_arrival) window.add(spilled.packet);
  }
  static void ordered(void* context, const stream_packet& packet) {
    auto& state = *static_cast<line_state*>(context);
    state.meter.add(packet);
    if (state.shift) state.shift->add(packet);
  }

  profile_walk* walk;
  jitter_meter arrivals;
  transit_meter meter;
  std::unique_ptr<sent_shift> shift;
  sequence_window window;
};

void put_line(void* context, int32_t value) {
  auto* out = static_cast<profile_writer*>(context);
  if (out != nullptr) out->put(value);
}

// A going walk's packets in sequence order into its delays.
struct delay_state {
  explicit delay_state(profile_walk& walk)
      : walk(&walk), window(walk.stream->max_lateness, {ordered, this}) {
    const profile_line_sink lines{put_line, walk.out};
    if (walk.sent != nullptr) {
      from_sent = std::make_unique<sent_delays>(
          *walk.sent, walk.shift, walk.options.keep_transits, lines);
    } else {
      fastest = std::make_unique<fastest_delays>(walk.transits, walk.options,
                                                 lines);
    }
  }
  void take(const spilled_packet& spilled) {
    if (spilled.first_arrival) window.add(spilled.packet);
  }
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

// Makes the state of each going walk, in tagged.
template <typename state_type>
void take_going(std::vector<profile_walk>& walks,
                std::vector<std::unique_ptr<state_type>>& states,
                tagged_walk<std::unique_ptr<state_type>>& tagged) {
  for (profile_walk& walk : walks) {
    if (!walk.going) continue;
    tagged.places.set(walk.stream->spill_tag, static_cast<int>(states.size()));
    states.push_back(std::make_unique<state_type>(walk));
  }
  tagged.states = &states;
}

// Ends a walk's line: refused, or measured and checked for the delays.
void finish_line(line_state& state) {
  profile_walk& walk = *state.walk;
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
  std::vector<std::unique_ptr<line_state>> states;
  tagged_walk<std::unique_ptr<line_state>> tagged{{}, nullptr};
  take_going(walks, states, tagged);
  if (!walk_spill(spill, tagged, reason)) return false;
  for (auto& state : states) {
    state->window.finish();
    finish_line(*state);
  }
  return true;
}

bool take_delays(packet_spill& spill, std::vector<profile_walk>& walks,
                 std::string& reason) {
  std::vector<std::unique_ptr<delay_state>> states;
  tagged_walk<std::unique_ptr<delay_state>> tagged{{}, nullptr};
  take_going(walks, states, tagged);
  for (auto& state : states) {
    profile_walk& walk = *state->walk;
    if (state->fastest && !state->fastest->start(walk.outcome)) {
      walk.going = false;
      tagged.places.set(walk.stream->spill_tag, no_place);
    }
  }
  if (!walk_spill(spill, tagged, reason)) return false;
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

}  // namespace profile2pattern
