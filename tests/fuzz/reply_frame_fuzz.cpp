// libFuzzer target for the reply frame reader: whatever arrives, in whatever
// pieces, every frame it hands over is well formed and a piece of what was
// read, frames come out in the order they were read (also when a reply
// time-out drops what makes no whole frame), and the work stays linear in
// the bytes.
//
// Input: byte 0 seeds the cut of the rest into reads of 1 to 64 bytes, or
// (when 0) one read of everything.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "link/link_packet.h"

namespace tramsel {
namespace {

void Run(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  uint32_t seed = data[0];
  ReplyFrameReader reader;
  size_t taken = 0;  // frames come out in order: each lies after the last one's start
  auto check = [&](size_t readEnd) {
    while (std::optional<std::string> frame = reader.NextFrame()) {
      const size_t n = frame->size();
      FUZZ_CHECK(n >= kMinReplyFrame && n <= kMaxReplyFrame);
      FUZZ_CHECK(static_cast<uint8_t>((*frame)[0]) == kFrameLead);
      FUZZ_CHECK(static_cast<uint8_t>((*frame)[n - 2]) == FrameChecksum(std::string_view(*frame).substr(0, n - 2)));
      const size_t at = stream.substr(0, readEnd).find(*frame, taken);
      FUZZ_CHECK(at != std::string_view::npos);
      taken = at + 1;
      const LinkPacket packet = ReplyPacket(*frame);
      FUZZ_CHECK(packet.code == static_cast<uint8_t>((*frame)[2]) && packet.payload.size() == n - 5);
    }
  };
  for (size_t at = 0; at < stream.size();) {
    size_t length = stream.size() - at;
    if (seed != 0) {
      seed = seed * 1103515245u + 12345u;
      length = std::min<size_t>(length, 1 + (seed >> 16) % 64);
    }
    reader.Append(stream.substr(at, length));
    at += length;
    // Now and then a reply time-out: what makes no whole frame goes.
    if (seed != 0 && (seed >> 8) % 8 == 0) reader.DropIncomplete();
    check(at);
  }
  FUZZ_CHECK(reader.bytesExamined() <= 4 * stream.size() + 64);
}

}  // namespace
}  // namespace tramsel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tramsel::Run(data, size);
  return 0;
}
