// Frames on the serial link. A request goes host to transmitter:
//   station, 0x01, command, [payload bytes, 0x00], checksum, 0x03
// and a reply comes back:
//   0x01, (not examined), code, payload bytes, checksum, end byte.
// The checksum is the byte sum of everything before it, modulo 256, with 1
// in place of 0.
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <deque>

namespace tramsel {

inline constexpr uint8_t kFrameLead = 0x01;
inline constexpr uint8_t kFrameEnd = 0x03;
// Requests are built in a 1000-byte frame: payloads of up to 994 bytes.
inline constexpr size_t kMaxRequestFrame = 1000;
inline constexpr size_t kMaxRequestPayload = kMaxRequestFrame - 6;
// Replies are handled in a 1024-byte work copy; longer ones are dropped.
inline constexpr size_t kMaxReplyFrame = 1024;
inline constexpr size_t kMinReplyFrame = 5;

uint8_t FrameChecksum(std::string_view bytesBeforeChecksum);

// The request frame, or nothing when the payload is longer than a frame holds.
std::optional<std::string> BuildRequestFrame(uint8_t station, uint8_t command,
                                             std::string_view payload);

struct LinkPacket {
  uint8_t station = 0;  // requests only
  uint8_t code = 0;
  std::string payload;  // without the request's terminating 0x00
};

// The code and payload of a reply frame that ReplyFrameReader cut.
LinkPacket ReplyPacket(std::string_view frame);

// Cuts the bytes read from the serial control into reply frames. A frame
// starts with 0x01, is at least 5 and at most 1024 bytes long and carries the
// checksum of the bytes before it in its second-to-last byte.
//
// A read that is such a frame by itself is that frame, whatever its last
// byte, unless a shorter frame ends at its last byte too (noise came before
// a reply and passed the checksum with it by chance). Otherwise the reads are taken as one stream, in which a frame also
// ends with 0x03: split replies are joined, merged ones parted, and bytes
// that belong to no frame are skipped. Of the frames in the stream the one
// that ends first is taken, and of those ending there the shortest, so bytes
// before a reply can never join it. Every byte is examined a bounded number
// of times, whatever arrives.
class ReplyFrameReader {
 public:
  ReplyFrameReader() { Clear(); }
  // One read, whole.
  void Append(std::string_view read);
  // The next frame, whole; nothing while none is complete.
  std::optional<std::string> NextFrame();
  // Drops the bytes that are not part of a whole frame; the whole frames stay.
  void DropIncomplete();
  void Clear();
  bool empty() const { return ready_.empty() && consumed_ == end(); }
  // Bytes looked at so far, for tests of the work done.
  uint64_t bytesExamined() const { return examined_; }

 private:
  static constexpr uint64_t kNoLead = UINT64_MAX;

  // Stream positions count every byte appended to the stream.
  uint64_t end() const { return base_ + bytes_.size(); }
  uint8_t at(uint64_t position) const { return static_cast<uint8_t>(bytes_[position - base_]); }
  bool IsWholeFrame(std::string_view read);
  std::optional<std::string> CutFromStream();
  // Drops the bytes before the first lead byte that can still start a frame.
  void DropDeadBytes();

  std::deque<std::string> ready_;  // frames cut already, in order
  // bytes_[0] is at stream position base_; the bytes before consumed_ are
  // taken or dropped, those before scanned_ examined.
  std::string bytes_;
  uint64_t base_ = 0;
  uint64_t consumed_ = 0;
  uint64_t scanned_ = 0;
  uint8_t sumBeforeScanned_ = 0;  // of the whole stream, modulo 256
  // Per value of the stream's running sum before it, the latest lead byte
  // that can start a frame ending at the next position scanned.
  uint64_t latestLead_[256];
  uint64_t examined_ = 0;
};

}  // namespace tramsel
