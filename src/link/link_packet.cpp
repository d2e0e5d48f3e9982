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
    DropIncomplete();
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

void ReplyFrameReader::DropIncomplete() {
  while (auto frame = CutFromStream()) ready_.push_back(std::move(*frame));
  consumed_ = end();
  DropDeadBytes();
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
