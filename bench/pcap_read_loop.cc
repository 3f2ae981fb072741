// The floor of the capture tool's benchmark: a bare libpcap loop that
// reads every packet of a capture with pcap_next_ex, through a stream
// buffered as rtp2profile buffers its captures, and does nothing else.
// usage: pcap_read_loop FILE
#include <pcap/pcap.h>

#include <cstdio>

namespace {

// As rtp2profile's capture buffer.
constexpr size_t buffer_size = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: pcap_read_loop FILE\n", stderr);
    return 255;
  }
  FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "pcap_read_loop: unable to open %s\n", argv[1]);
    return 254;
  }
  std::setvbuf(file, nullptr, _IOFBF, buffer_size);
  char error[PCAP_ERRBUF_SIZE] = "";
  pcap_t* capture = pcap_fopen_offline_with_tstamp_precision(
      file, PCAP_TSTAMP_PRECISION_NANO, error);
  if (capture == nullptr) {
    std::fprintf(stderr, "pcap_read_loop: %s\n", error);
    return 253;
  }
  pcap_pkthdr* header;
  const u_char* data;
  unsigned long frames = 0;
  unsigned long bytes = 0;
  while (pcap_next_ex(capture, &header, &data) == 1) {
    ++frames;
    bytes += header->caplen;
  }
  pcap_close(capture);
  std::printf("%lu frames, %lu bytes\n", frames, bytes);
  return 0;
}
