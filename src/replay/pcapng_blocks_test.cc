// The blocks written by hand read back through libpcap: the interface's
// link type and snapshot length, each frame's time and bytes.
#include "replay/pcapng_blocks.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cstdio>
#include <vector>

#include "support/temp_file.h"

namespace profile2pattern {
namespace {

TEST(PcapngBlocks, ReadBackThroughLibpcapAtNanoseconds) {
  FILE* file = temporary_file();
  ASSERT_NE(file, nullptr);
  const uint8_t odd[] = {1, 2, 3, 4, 5};
  const uint8_t even[] = {9, 8, 7, 6, 5, 4, 3, 2};
  ASSERT_TRUE(write_pcapng_header(file, 101, 4096));
  ASSERT_TRUE(write_pcapng_frame(file, 1700000000123456789, odd, 5, 60));
  ASSERT_TRUE(write_pcapng_frame(file, 1700000001000000001, even, 8, 8));
  std::rewind(file);
  char error[PCAP_ERRBUF_SIZE];
  pcap_t* capture = pcap_fopen_offline_with_tstamp_precision(
      file, PCAP_TSTAMP_PRECISION_NANO, error);
  ASSERT_NE(capture, nullptr) << error;
  EXPECT_EQ(pcap_datalink(capture), DLT_RAW);
  EXPECT_EQ(pcap_snapshot(capture), 4096);
  pcap_pkthdr* header;
  const u_char* bytes;
  ASSERT_EQ(pcap_next_ex(capture, &header, &bytes), 1);
  EXPECT_EQ(header->ts.tv_sec, 1700000000);
  EXPECT_EQ(header->ts.tv_usec, 123456789);
  EXPECT_EQ(header->caplen, 5u);
  EXPECT_EQ(header->len, 60u);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5),
            std::vector<uint8_t>(odd, odd + 5));
  ASSERT_EQ(pcap_next_ex(capture, &header, &bytes), 1);
  EXPECT_EQ(header->ts.tv_sec, 1700000001);
  EXPECT_EQ(header->ts.tv_usec, 1);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
            std::vector<uint8_t>(even, even + 8));
  EXPECT_EQ(pcap_next_ex(capture, &header, &bytes), PCAP_ERROR_BREAK);
  pcap_close(capture);
}

}  // namespace
}  // namespace profile2pattern
