#include "link/link_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "txsim/request_frames.h"

namespace tramsel {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

TEST(LinkPacket, RequestFramesOnTheWire) {
  struct Case {
    int station, command;
    const char* payload;
    std::string frame;
  } cases[] = {
      {2, 1, "", Bytes({0x02, 0x01, 0x01, 0x04, 0x03})},
      {2, 62, "0", Bytes({0x02, 0x01, 0x3E, 0x30, 0x00, 0x71, 0x03})},
      {254, 1, "", Bytes({0xFE, 0x01, 0x01, 0x01, 0x03})},  // sum 256: checksum 1
      {2, 56, "0", Bytes({0x02, 0x01, 0x38, 0x30, 0x00, 0x6B, 0x03})},
  };
  for (const Case& c : cases) {
    auto frame = BuildRequestFrame(c.station, c.command, c.payload);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, c.frame) << c.command;
    auto parsed = ParseRequestFrame(*frame);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->station, c.station);
    EXPECT_EQ(parsed->code, c.command);
    EXPECT_EQ(parsed->payload, c.payload);
  }
}

TEST(LinkPacket, PayloadLimitIsWhatTheFrameHolds) {
  EXPECT_EQ(BuildRequestFrame(2, 25, std::string(kMaxRequestPayload, 'L'))->size(), kMaxRequestFrame);
  EXPECT_FALSE(BuildRequestFrame(2, 25, std::string(kMaxRequestPayload + 1, 'L')));
}

// The frames a reader cuts from these reads.
std::vector<std::string> FramesOf(const std::vector<std::string>& reads) {
  ReplyFrameReader reader;
  std::vector<std::string> frames;
  for (const std::string& read : reads) {
    reader.Append(read);
    while (auto frame = reader.NextFrame()) frames.push_back(*frame);
  }
  return frames;
}

TEST(LinkPacket, ReplyFramesAreCheckedByLeadLengthAndChecksum) {
  const std::string capacity = Bytes({0x01, 0x00, 0x35, 0x36, 0x34, 0xA0, 0x03});
  EXPECT_EQ(BuildReplyFrame(53, "64"), capacity);
  ASSERT_EQ(FramesOf({capacity}), std::vector<std::string>{capacity});
  const LinkPacket packet = ReplyPacket(capacity);
  EXPECT_EQ(packet.code, 53);
  EXPECT_EQ(packet.payload, "64");

  std::string corrupted = capacity;
  corrupted[5] = static_cast<char>(0xA1);
  const std::string rejected[] = {
      corrupted,
      Bytes({0x02, 0x00, 0x35, 0x36, 0x34, 0xA0, 0x03}),  // lead byte
      Bytes({0x01, 0x01, 0x03}),                          // checksum fits, but too short
      BuildReplyFrame(252, std::string(kMaxReplyFrame - 4, 'x')),  // one byte longer than a work copy
  };
  for (const std::string& read : rejected) EXPECT_TRUE(FramesOf({read}).empty()) << read.size();
}

// At a reply time-out the bytes that make no whole frame go; whole frames stay.
TEST(LinkPacket, DropIncompleteKeepsWholeFrames) {
  const std::string reply = BuildReplyFrame(25, "3");
  const std::string next = BuildReplyFrame(25, "4");
  ReplyFrameReader reader;
  reader.Append(reply + next.substr(0, 4));
  reader.DropIncomplete();
  EXPECT_EQ(reader.NextFrame(), reply);
  EXPECT_FALSE(reader.NextFrame());
  EXPECT_TRUE(reader.empty());
  // The rest of the dropped frame cannot complete it any more.
  reader.Append(next.substr(4));
  EXPECT_FALSE(reader.NextFrame());
}

}  // namespace
}  // namespace tramsel

namespace tramsel {
namespace {

std::string Frame(int code, std::string_view payload) { return BuildReplyFrame(code, payload); }

TEST(ReplyFrameReader, CutsReadsIntoFrames) {
  const std::string capacity = Frame(53, "64");  // 01 00 35 36 34 A0 03
  const std::string ended = Frame(254, "");      // 01 00 FE FF 03
  const std::string delivered = Frame(59, "");
  // A 251 dump whose first five bytes would pass as a frame of their own.
  const std::string dump = Frame(251, Bytes({0xFC, 0x03, 0xAA}));
  std::string corrupted = capacity;
  corrupted[5] = static_cast<char>(0xA1);
  std::string otherEnd = capacity;  // the end byte is not examined
  otherEnd.back() = 0x00;
  // 256 lead bytes add nothing to the checksum: with the reply after them
  // the read passes as one frame of code 1.
  const std::string leadsThenReply = std::string(256, '\x01') + capacity;
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> frames;
  } cases[] = {
      {"one frame", {capacity}, {capacity}},
      {"one frame with another end byte", {otherEnd}, {otherEnd}},
      {"split after four bytes", {capacity.substr(0, 4), capacity.substr(4)}, {capacity}},
      {"split after the lead byte", {capacity.substr(0, 1), capacity.substr(1)}, {capacity}},
      {"split in three", {capacity.substr(0, 2), capacity.substr(2, 3), capacity.substr(5)}, {capacity}},
      // Its first five bytes carry a valid checksum at their fourth byte: a
      // read that is a frame by itself is that frame.
      {"split after five bytes", {capacity.substr(0, 5), capacity.substr(5)}, {capacity.substr(0, 5)}},
      {"two frames in one read", {ended + delivered}, {ended, delivered}},
      {"a frame and the start of the next", {ended + capacity.substr(0, 3), capacity.substr(3)},
       {ended, capacity}},
      {"noise before a frame", {Bytes({0xFF, 0x7E, 0x00}) + capacity}, {capacity}},
      {"noise holding a lead byte", {Bytes({0x01, 0x02}) + capacity}, {capacity}},
      {"noise passing the checksum with a frame", {leadsThenReply}, {capacity}},
      {"damaged frame then its resend", {corrupted, capacity}, {capacity}},
      {"a shorter frame inside one read", {dump}, {dump}},
      {"three bytes passing the checksum", {Bytes({0x01, 0x01, 0x03}) + ended}, {ended}},
      {"noise after a frame", {capacity + Bytes({0x55, 0x03})}, {capacity}},
  };
  for (const Case& c : cases) EXPECT_EQ(FramesOf(c.reads), c.frames) << c.name;
}

TEST(ReplyFrameReader, KeepsAPartialFrameUpToTheWorkCopySize) {
  ReplyFrameReader buffer;
  // A frame start that never completes is given up once it outgrows 1024 bytes.
  buffer.Append(Bytes({0x01, 0x00, 0xFC}) + std::string(kMaxReplyFrame, 'x'));
  EXPECT_FALSE(buffer.NextFrame());
  EXPECT_TRUE(buffer.empty());
  // The longest frame still fits.
  const std::string longest = Frame(252, std::string(kMaxReplyFrame - 5, 'y'));
  buffer.Append(longest.substr(0, 600));
  EXPECT_FALSE(buffer.NextFrame());
  buffer.Append(longest.substr(600));
  EXPECT_EQ(buffer.NextFrame(), longest);
  // One byte more is no frame.
  buffer.Append(Frame(252, std::string(kMaxReplyFrame - 4, 'y')) + Frame(59, ""));
  EXPECT_EQ(buffer.NextFrame(), Frame(59, ""));
}

TEST(ReplyFrameReader, AFloodOfLeadBytesCostsLinearWorkAndSwallowsNoReply) {
  const std::string reply = Frame(25, "17");
  const std::string stream = std::string(10'000, '\x01') + reply;
  std::mt19937 random(12);
  std::vector<std::string> whole{stream}, byByte, chunks;
  for (char byte : stream) byByte.emplace_back(1, byte);
  for (size_t at = 0; at < stream.size();) {
    const size_t length = std::uniform_int_distribution<size_t>(1, 300)(random);
    chunks.push_back(stream.substr(at, length));
    at += length;
  }
  for (const auto* reads : {&whole, &byByte, &chunks}) {
    ReplyFrameReader reader;
    std::vector<std::string> frames;
    for (const std::string& read : *reads) {
      reader.Append(read);
      while (auto frame = reader.NextFrame()) frames.push_back(*frame);
    }
    ASSERT_FALSE(frames.empty()) << reads->size() << " reads";
    EXPECT_EQ(frames.back(), reply) << reads->size() << " reads";
    // A read of lead bytes alone can pass as a frame by itself (258 of them
    // do); nothing else comes out of the flood.
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
      EXPECT_NE(std::find(reads->begin(), reads->end(), frames[i]), reads->end()) << frames[i].size();
    }
    // Each byte is looked at a few times at most, not once per frame start.
    EXPECT_LE(reader.bytesExamined(), 3 * stream.size()) << reads->size() << " reads";
  }
}

}  // namespace
}  // namespace tramsel
