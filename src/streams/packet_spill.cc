// The spill's records handed back one packet at a time.
#include "streams/packet_spill.h"

namespace profile2pattern {

bool packet_spill::replay(function_ref<void(const spilled_packet&)> visit,
                          std::string& reason) {
  return records_.replay(
      [visit](const packet_record* records, size_t count) {
        for (size_t i = 0; i < count; ++i) {
          const uint32_t flags = records[i].flags;
          visit({records[i].tag, (flags & first_arrival_flag) != 0,
                 records[i].packet,
                 static_cast<uint8_t>(flags >> payload_type_shift)});
        }
      },
      reason);
}

}  // namespace profile2pattern
