// The transmitter's side of the frames: reading the host's requests and
// building the replies. Only the simulator and the tests play that side.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "link/link_packet.h"

namespace tramsel {

// A whole reply frame as the transmitter sends it.
std::string BuildReplyFrame(uint8_t code, std::string_view payload);

// Reads one complete request frame; nothing when it is malformed.
std::optional<LinkPacket> ParseRequestFrame(std::string_view frame);

// Collects the bytes read from the line and cuts whole request frames out of
// them. Bytes that cannot belong to a frame are skipped, and a frame read in
// pieces is joined again; at most one frame's worth of unmatched bytes is kept.
class RequestFrameReader {
 public:
  void Append(std::string_view bytes);
  // The next whole request frame, the bytes before it dropped; nothing until
  // one is complete.
  std::optional<std::string> Next();

 private:
  std::string buffer_;
};

}  // namespace tramsel
