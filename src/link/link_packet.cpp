#include "link/link_packet.h"

#include <algorithm>

namespace tramsel {

uint8_t FrameChecksum(std::string_view bytesBeforeChecksum) {
  uint8_t sum = 0;
  for (char c : bytesBeforeChecksum) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  return sum == 0 ? 1 : sum;
}

std::optional<std::string> BuildRequestFrame(uint8_t station, uint8_t command,
                                             std::string_view payload) {
  if (payload.size() > kMaxRequestPayload) return std::nullopt;
  std::string frame;
  frame.reserve(payload.size() + 6);
  frame += static_cast<char>(station);
  frame += static_cast<char>(kFrameLead);
  frame += static_cast<char>(command);
  if (!payload.empty()) {
    frame += payload;
    frame += '\0';
  }
  frame += static_cast<char>(FrameChecksum(frame));
  frame += static_cast<char>(kFrameEnd);
  return frame;
}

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


LinkPacket ReplyPacket(std::string_view frame) {
  LinkPacket packet;
  packet.code = static_cast<uint8_t>(frame[2]);
  packet.payload = std::string(frame.substr(3, frame.size() - 5));
  return packet;
}

namespace {

// Whether a checksum byte fits the sum of the bytes before it.
bool ChecksumFits(uint8_t checksum, uint8_t sum) { return checksum == (sum == 0 ? 1 : sum); }

}  // namespace

void ReplyFrameReader::Clear() {
  ready_.clear();
  bytes_.clear();
  base_ = consumed_ = scanned_ = 0;
  sumBeforeScanned_ = 0;
  std::fill(std::begin(latestLead_), std::end(latestLead_), kNoLead);
}

bool ReplyFrameReader::IsWholeFrame(std::string_view read) {
  const size_t n = read.size();
  if (n < kMinReplyFrame || n > kMaxReplyFrame || static_cast<uint8_t>(read[0]) != kFrameLead) return false;
  examined_ += n;
  uint8_t sum = 0;
  for (size_t i = 0; i + 2 < n; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(read[i]));
  const uint8_t checksum = static_cast<uint8_t>(read[n - 2]);
  if (!ChecksumFits(checksum, sum)) return false;
  // Noise before the start of a reply can pass as a frame with it by chance;
  // a shorter frame ending at the same byte shows that this is what came.
  uint8_t sumBefore = 0;
  for (size_t start = 0; start + kMinReplyFrame <= n; ++start) {
    if (start > 0 && static_cast<uint8_t>(read[start]) == kFrameLead &&
        ChecksumFits(checksum, static_cast<uint8_t>(sum - sumBefore))) {
      return false;
    }
    sumBefore = static_cast<uint8_t>(sumBefore + static_cast<uint8_t>(read[start]));
  }
  return true;
}

void ReplyFrameReader::Append(std::string_view read) {
  if (IsWholeFrame(read)) {
    // Whatever waited in the stream was noise or a damaged frame.
    while (auto frame = CutFromStream()) ready_.push_back(std::move(*frame));
    consumed_ = end();
    DropDeadBytes();
    ready_.emplace_back(read);
    return;
  }
  // Consumed bytes are let go once they are the larger part of the buffer,
  // so that keeping the stream costs a bounded amount per byte.
  if (consumed_ - base_ > bytes_.size() / 2) {
    bytes_.erase(0, consumed_ - base_);
    base_ = consumed_;
  }
  bytes_.append(read);
}

std::optional<std::string> ReplyFrameReader::NextFrame() {
  if (!ready_.empty()) {
    std::string frame = std::move(ready_.front());
    ready_.pop_front();
    return frame;
  }
  return CutFromStream();
}

std::optional<std::string> ReplyFrameReader::CutFromStream() {
  // The checksum of a frame from `start` to `last` is the stream's running
  // sum before its checksum byte less the running sum before `start`, so the
  // starts that fit an end byte are looked up by that sum: one step a byte.
  while (scanned_ < end()) {
    const uint64_t e = scanned_;
    const uint8_t byte = at(e);
    ++examined_;
    uint64_t start = kNoLead;
    if (e >= consumed_ + (kMinReplyFrame - 1)) {
      // The byte four back can now start a frame ending here.
      const uint64_t newLead = e - (kMinReplyFrame - 1);
      if (at(newLead) == kFrameLead) {
        const uint8_t sumBeforeLead = static_cast<uint8_t>(sumBeforeScanned_ - at(newLead) - at(newLead + 1) -
                                                           at(newLead + 2) - at(newLead + 3));
        latestLead_[sumBeforeLead] = newLead;
      }
      if (byte == kFrameEnd) {
        const uint8_t checksum = at(e - 1);
        const uint8_t sumBeforeChecksum = static_cast<uint8_t>(sumBeforeScanned_ - checksum);
        const auto consider = [&](uint8_t frameSum) {
          const uint64_t lead = latestLead_[static_cast<uint8_t>(sumBeforeChecksum - frameSum)];
          if (lead == kNoLead || lead < consumed_ || e - lead + 1 > kMaxReplyFrame) return;
          if (start == kNoLead || lead > start) start = lead;
        };
        // A checksum of 1 stands for a sum of 0 or 1; one of 0 for none.
        if (checksum != 0) consider(checksum);
        if (checksum == 1) consider(0);
      }
    }
    sumBeforeScanned_ = static_cast<uint8_t>(sumBeforeScanned_ + byte);
    scanned_ = e + 1;
    if (start != kNoLead) {
      std::string frame = bytes_.substr(start - base_, e - start + 1);
      consumed_ = e + 1;
      return frame;
    }
  }
  DropDeadBytes();
  return std::nullopt;
}

void ReplyFrameReader::DropDeadBytes() {
  // A lead byte more than a longest frame before the next byte to scan can
  // start no frame any more.
  const uint64_t limit = scanned_ >= kMaxReplyFrame - 1 ? scanned_ - (kMaxReplyFrame - 1) : 0;
  const uint64_t from = std::max(consumed_, limit);
  const size_t lead = bytes_.find(static_cast<char>(kFrameLead), from - base_);
  const uint64_t to = lead == std::string::npos ? end() : base_ + lead;
  examined_ += to - from;
  consumed_ = to;
  if (consumed_ == end()) {
    bytes_.clear();
    base_ = consumed_;
  }
}

}  // namespace tramsel
