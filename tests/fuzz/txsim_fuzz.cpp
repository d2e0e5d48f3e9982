// libFuzzer target for the simulated transmitter's side of the line: any
// bytes from the host, in any pieces, are cut into sound request frames, and
// whatever the simulator makes of them it answers with whole reply frames.
//
// Input: byte 0 seeds the cut of the rest into reads of 1 to 64 bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "link/link_packet.h"
#include "txsim/request_frames.h"
#include "txsim/transmitter_sim.h"

namespace tramsel {
namespace {

void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  uint32_t seed = data[0];
  RequestFrameReader reader;
  TxSimOptions options;
  options.capacity = 17;
  TransmitterSim sim(options);
  int64_t now = 0;
  for (size_t at = 0; at < stream.size();) {
    seed = seed * 1103515245u + 12345u;
    const size_t length = std::min<size_t>(stream.size() - at, 1 + (seed >> 16) % 64);
    const std::string_view read = stream.substr(at, length);
    at += length;

    reader.Append(read);
    while (std::optional<std::string> frame = reader.Next()) {
      FUZZ_CHECK(frame->size() >= 5 && frame->size() <= kMaxRequestFrame);
      FUZZ_CHECK(ParseRequestFrame(*frame));
    }

    sim.Receive(now, read);
    now += 1'000'000;  // time for the simulator's pauses to pass
    for (const std::string& write : sim.Poll(now)) {
      ReplyFrameReader host;
      host.Append(write);
      FUZZ_CHECK(host.NextFrame());
    }
  }
  sim.TakeLog();
  sim.TakePrograms();
  sim.TakeEvents();
}

}  // namespace
}  // namespace tramsel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tramsel::Run(data, size);
  return 0;
}
