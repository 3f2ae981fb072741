// The spill's records handed back one packet at a time.
#include "streams/packet_spill.h"

namespace profile2pattern {

bool packet_spill::replay(function_ref<void(const spilled_packet&)> visit,
                          std::string& reason) {
  return records_.replay(
      [visit](const packet_record* records, size_t count) {
        for (size_t i = 0; i < count; ++i) {
          visit({records[i].tag, records[i].first_arrival != 0,
                 records[i].packet});
        }
      },
      reason);
}

}  // namespace profile2pattern
