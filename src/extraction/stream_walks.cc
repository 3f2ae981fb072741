// Each walk reads a spill once and hands every record to the state of its
// stream, found by its tag: a jitter meter, a line's meter behind a window
// into sequence order, or the delays.
#include "extraction/stream_walks.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "delays/packet_interval.h"
#include "streams/sequence_order.h"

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
  bool empty() const { return places_.empty(); }

 private:
  std::vector<int> places_;
};

// Writes a walk's lines to its profile writer, where it has one.
struct line_writer {
  profile_writer* out;
  void operator()(const int32_t* values, size_t count) const {
    if (out == nullptr) return;
    for (size_t i = 0; i < count; ++i) out->write_line(values[i]);
  }
};

// A going walk's delays: from its transits, or against the sent capture
// from its first arrivals put in sequence order.
struct delay_state {
  explicit delay_state(profile_walk& taken) : walk(&taken), write{taken.out} {
    if (taken.sent == nullptr) {
      fastest = std::make_unique<fastest_delays>(taken.transits, taken.options,
                                                 write);
      return;
    }
    from_sent = std::make_unique<sent_delays>(
        *taken.sent, taken.shift, taken.options.keep_transits, write);
    window =
        std::make_unique<sequence_window>(taken.stream->max_lateness, to_sent);
  }

  profile_walk* walk;
  line_writer write;
  std::unique_ptr<fastest_delays> fastest;
  std::unique_ptr<sent_delays> from_sent;
  struct sent_adder {
    delay_state* of;
    void operator()(const stream_packet& packet) const {
      of->from_sent->add(packet);
    }
  } to_sent{this};
  std::unique_ptr<sequence_window> window;
};

using delay_states = std::vector<std::unique_ptr<delay_state>>;

// Hands each run of one stream's transits in a block to its delays.
void add_runs(const transit* transits, size_t count, const tag_places& places,
              delay_states& states) {
  for (size_t first = 0; first < count;) {
    size_t end = first + 1;
    while (end < count && transits[end].tag == transits[first].tag) ++end;
    const int place = places.place_of(transits[first].tag);
    if (place != no_place) {
      states[static_cast<size_t>(place)]->fastest->add_transits(
          transits + first, end - first);
    }
    first = end;
  }
}

// The places of the streams whose transits meters spilled, among those
// of every meters a walk reads.
tag_places& places_of(
    std::vector<std::pair<line_meters*, tag_places>>& by_meters,
    line_meters* meters) {
  for (auto& [of, places] : by_meters) {
    if (of == meters) return places;
  }
  by_meters.emplace_back(meters, tag_places{});
  return by_meters.back().second;
}

// The sequence numbers of the telephone events a window holds, so that
// they are told apart as it hands them on in sequence order.
class held_events {
 public:
  explicit held_events(const payload_type_set& types) : types_(types) {}
  // Whether a packet is an event, held if it is a first arrival.
  bool take(const spilled_packet& spilled) {
    if (!types_.test(spilled.payload_type)) return false;
    if (spilled.first_arrival) held_.insert(spilled.packet.sequence);
    return true;
  }
  // Whether the packet handed on in sequence order is an event.
  bool hand_on(const stream_packet& packet) {
    return !held_.empty() && held_.erase(packet.sequence) > 0;
  }
  const payload_type_set& types() const { return types_; }

 private:
  payload_type_set types_;
  std::unordered_set<int32_t> held_;
};

// A listed stream's arrival figures, its telephone events left out: its
// packets in arrival order into the jitter meter, its first arrivals in
// sequence order into the interval.
struct arrival_meter {
  arrival_meter(int32_t max_lateness, const payload_type_set& event_types)
      : events(event_types), window(max_lateness, to_interval) {}
  void add(const spilled_packet& spilled, int32_t clock_rate) {
    if (!events.take(spilled)) {
      arrivals.add(spilled.packet.arrival_ns, spilled.packet.timestamp,
                   clock_rate);
    }
    if (spilled.first_arrival) window.add(spilled.packet);
  }

  jitter_meter arrivals;
  interval_meter interval;
  held_events events;
  struct interval_adder {
    arrival_meter* of;
    void operator()(const stream_packet& packet) const {
      if (!of->events.hand_on(packet)) {
        of->interval.add(packet.sequence, packet.timestamp);
      }
    }
  } to_interval{this};
  sequence_window window;
};

// Ends the delays of every walk still going.
void finish_delays(delay_states& states) {
  for (auto& state : states) {
    profile_walk& walk = *state->walk;
    if (!walk.going) continue;
    if (state->fastest) {
      state->fastest->finish(walk.outcome);
    } else {
      state->window->finish();
      state->from_sent->finish(walk.outcome);
    }
    walk.going = walk.outcome.status == delay_status::done;
  }
}

}  // namespace

bool measure_arrivals(packet_spill& spill,
                      const std::vector<rtp_stream>& streams,
                      const std::vector<int32_t>& clock_rates,
                      const std::vector<payload_type_set>& event_types,
                      std::vector<arrival_figures>& figures,
                      std::string& reason) {
  tag_places places;
  std::vector<std::unique_ptr<arrival_meter>> meters(streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].spilled) {
      places.set(streams[i].spill_tag, static_cast<int>(i));
      meters[i] = std::make_unique<arrival_meter>(streams[i].max_lateness,
                                                  event_types[i]);
    }
  }
  if (!spill.replay(
          [&](const spilled_packet& spilled) {
            const int place = places.place_of(spilled.tag);
            if (place == no_place) return;
            const auto i = static_cast<size_t>(place);
            meters[i]->add(spilled, clock_rates[i]);
          },
          reason)) {
    return false;
  }
  figures.assign(streams.size(), arrival_figures{});
  for (size_t i = 0; i < streams.size(); ++i) {
    if (!meters[i]) continue;
    meters[i]->window.finish();
    figures[i] = meters[i]->arrivals.figures();
    meters[i]->interval.put_interval(clock_rates[i], figures[i]);
  }
  return true;
}

// A stream's packets in arrival order into its jitter meter, and its first
// arrivals in sequence order into its packet interval and its line's
// meter: its transits into the spill or, with a sent capture, into the
// shift to the sent numbers.  Its telephone events are left out of the
// figures and put on the line at the send time of their sequence number.
struct line_meters::meter {
  meter(uint32_t stream_tag, int32_t rate, int32_t max_lateness,
        const sent_index* sent, const payload_type_set& types,
        record_spill<transit>& spill)
      : tag(stream_tag),
        clock_rate(rate),
        events(types),
        line(rate),
        transits(sent == nullptr ? &spill : nullptr),
        window(max_lateness, to_line) {
    if (sent != nullptr && sent->span() <= max_profile_lines) {
      shift = std::make_unique<sent_shift>(*sent);
    }
  }
  void add(const spilled_packet& spilled) {
    if (!events.take(spilled)) {
      arrivals.add(spilled.packet.arrival_ns, spilled.packet.timestamp,
                   clock_rate);
    }
    if (spilled.first_arrival) {
      in_order = window.add(spilled.packet) && in_order;
    }
  }
  void add_in_order(stream_packet packet) {
    if (events.hand_on(packet)) {
      packet.timestamp = clock.timestamp_at(packet.sequence, packet.timestamp);
    } else {
      clock.add_audio(packet.sequence, packet.timestamp);
    }
    double send_ns = 0;
    double transit_ns = 0;
    if (line.add(packet, send_ns, transit_ns) && transits != nullptr) {
      transits->add({tag, packet.sequence, send_ns, transit_ns});
    }
    if (shift) shift->add(packet);
  }

  uint32_t tag;
  int32_t clock_rate;
  held_events events;
  jitter_meter arrivals;
  sequence_clock clock;
  transit_meter line;
  std::unique_ptr<sent_shift> shift;
  record_spill<transit>* transits;
  struct line_adder {
    meter* of;
    void operator()(const stream_packet& packet) const {
      of->add_in_order(packet);
    }
  } to_line{this};
  sequence_window window;
  // No first arrival came later than the window holds: a window as deep
  // as the stream's lateness holds every one.
  bool in_order = true;
};

line_meters::line_meters(owned_file scratch) : transits_(std::move(scratch)) {}

line_meters::~line_meters() = default;

void line_meters::start(uint32_t tag, int32_t clock_rate, int32_t max_lateness,
                        const sent_index* sent,
                        const payload_type_set& event_types) {
  if (tag >= meters_.size()) meters_.resize(tag + 1);
  meters_[tag] = std::make_unique<meter>(tag, clock_rate, max_lateness, sent,
                                         event_types, transits_);
}

void line_meters::add(const spilled_packet& packet) {
  if (packet.tag >= meters_.size()) return;
  meter* measuring = meters_[packet.tag].get();
  if (measuring != nullptr && measuring->in_order) measuring->add(packet);
}

bool line_meters::finish(std::string& reason) {
  for (auto& measuring : meters_) {
    if (measuring && measuring->in_order) measuring->window.finish();
  }
  return transits_.finish_writing(reason);
}

bool line_meters::fill_line(profile_walk& walk) {
  const uint32_t tag = walk.stream->spill_tag;
  if (tag >= meters_.size() || !meters_[tag]) return false;
  const meter& measured = *meters_[tag];
  if (!measured.in_order || measured.clock_rate != walk.options.clock_rate ||
      measured.events.types() != walk.event_types ||
      (measured.transits == nullptr) != (walk.sent != nullptr)) {
    return false;
  }
  walk.measured_by = this;
  walk.arrival = measured.arrivals.figures();
  measured.clock.interval().put_interval(measured.clock_rate, walk.arrival);
  walk.going =
      measured.line.finish(walk.outcome, walk.transits, walk.sent == nullptr);
  if (!walk.going || walk.sent == nullptr) return true;
  if (walk.sent->span() > max_profile_lines) {
    walk.outcome.status = delay_status::too_long;
    walk.outcome.bad_delay = walk.sent->span();
    walk.going = false;
  } else if (!measured.shift->found(walk.shift)) {
    walk.outcome.status = delay_status::no_sent_match;
    walk.going = false;
  } else {
    // The sender's own times, where the arrivals' may trend.
    walk.going = check_sent_rate(walk.sent_stream->lowest_packet,
                                 walk.sent_stream->highest_packet,
                                 walk.options.clock_rate, walk.outcome);
  }
  return true;
}

bool any_unmeasured(const std::vector<profile_walk>& walks) {
  return std::any_of(walks.begin(), walks.end(), [](const profile_walk& walk) {
    return walk.going && walk.measured_by == nullptr;
  });
}

bool measure_lines(packet_spill& spill, line_meters& late,
                   std::vector<profile_walk>& walks, std::string& reason) {
  std::vector<profile_walk*> unmeasured;
  for (profile_walk& walk : walks) {
    if (!walk.going || walk.measured_by != nullptr) continue;
    late.start(walk.stream->spill_tag, walk.options.clock_rate,
               walk.stream->max_lateness, walk.sent, walk.event_types);
    unmeasured.push_back(&walk);
  }
  if (unmeasured.empty()) return true;
  if (!spill.replay([&late](const spilled_packet& packet) { late.add(packet); },
                    reason) ||
      !late.finish(reason)) {
    return false;
  }
  for (profile_walk* walk : unmeasured) late.fill_line(*walk);
  return true;
}

bool work_out_delays(packet_spill& spill, std::vector<profile_walk>& walks,
                     std::string& reason) {
  delay_states states;
  tag_places from_packets;
  std::vector<std::pair<line_meters*, tag_places>> from_transits;
  for (profile_walk& walk : walks) {
    if (!walk.going) continue;
    const int place = static_cast<int>(states.size());
    states.push_back(std::make_unique<delay_state>(walk));
    const uint32_t tag = walk.stream->spill_tag;
    if (walk.sent != nullptr) {
      from_packets.set(tag, place);
    } else if (states.back()->fastest->start(walk.outcome)) {
      places_of(from_transits, walk.measured_by).set(tag, place);
    } else {
      walk.going = false;
    }
  }
  for (auto& [meters, places] : from_transits) {
    if (!meters->transits().replay(
            [&places = places, &states](const transit* transits, size_t count) {
              add_runs(transits, count, places, states);
            },
            reason)) {
      return false;
    }
  }
  if (!from_packets.empty() &&
      !spill.replay(
          [&](const spilled_packet& spilled) {
            const int place = from_packets.place_of(spilled.tag);
            if (place != no_place && spilled.first_arrival) {
              states[static_cast<size_t>(place)]->window->add(spilled.packet);
            }
          },
          reason)) {
    return false;
  }
  finish_delays(states);
  return true;
}

bool walk_arrivals(packet_spill& spill,
                   const std::vector<const rtp_stream*>& streams,
                   const std::vector<arrival_sink>& sinks,
                   std::string& reason) {
  tag_places places;
  for (size_t i = 0; i < streams.size(); ++i) {
    places.set(streams[i]->spill_tag, static_cast<int>(i));
  }
  return spill.replay(
      [&](const spilled_packet& spilled) {
        const int place = places.place_of(spilled.tag);
        if (place != no_place) sinks[static_cast<size_t>(place)](spilled);
      },
      reason);
}

}  // namespace profile2pattern
