#include "txsim/request_frames.h"

#include <algorithm>

namespace tramsel {

std::string BuildReplyFrame(uint8_t code, std::string_view payload) {
  std::string frame;
  frame += static_cast<char>(kFrameLead);
  frame += '\0';
  frame += static_cast<char>(code);
  frame += payload;
  frame += static_cast<char>(FrameChecksum(frame));
  frame += static_cast<char>(kFrameEnd);
  return frame;
}

std::optional<LinkPacket> ParseRequestFrame(std::string_view frame) {
  if (frame.size() < 5 || frame.size() > kMaxRequestFrame) return std::nullopt;
  if (static_cast<uint8_t>(frame[1]) != kFrameLead) return std::nullopt;
  if (static_cast<uint8_t>(frame.back()) != kFrameEnd) return std::nullopt;
  const size_t checksumAt = frame.size() - 2;
  if (static_cast<uint8_t>(frame[checksumAt]) != FrameChecksum(frame.substr(0, checksumAt))) {
    return std::nullopt;
  }
  LinkPacket packet;
  packet.station = static_cast<uint8_t>(frame[0]);
  packet.code = static_cast<uint8_t>(frame[2]);
  if (frame.size() > 5) {
    // A payload is always followed by its terminating zero byte.
    if (frame.size() < 7 || frame[checksumAt - 1] != '\0') return std::nullopt;
    packet.payload = std::string(frame.substr(3, checksumAt - 4));
  }
  return packet;
}

void RequestFrameReader::Append(std::string_view bytes) { buffer_ += bytes; }

std::optional<std::string> RequestFrameReader::Next() {
  const std::string_view buffer = buffer_;
  // Try each position that could start a frame (its second byte is the lead
  // 0x01) and grow the candidate up to each end byte, keeping a running sum so
  // that a long run of garbage costs no more than a square of its length.
  for (size_t start = 0; start + 5 <= buffer.size(); ++start) {
    if (static_cast<uint8_t>(buffer[start + 1]) != kFrameLead) continue;
    const size_t limit = std::min(buffer.size(), start + kMaxRequestFrame);
    uint8_t sum = 0;
    for (size_t at = start; at + 2 < limit; ++at) {
      sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(buffer[at]));
      const size_t end = at + 2;  // at is the last byte before the checksum
      const size_t length = end - start + 1;
      if (length < 5 || static_cast<uint8_t>(buffer[end]) != kFrameEnd) continue;
      if (static_cast<uint8_t>(buffer[at + 1]) != (sum == 0 ? 1 : sum)) continue;
      auto frame = buffer.substr(start, length);
      if (!ParseRequestFrame(frame)) continue;
      std::string taken(frame);
      buffer_.erase(0, end + 1);
      return taken;
    }
  }
  if (buffer_.size() > kMaxRequestFrame) buffer_.erase(0, buffer_.size() - kMaxRequestFrame);
  return std::nullopt;
}

}  // namespace tramsel
