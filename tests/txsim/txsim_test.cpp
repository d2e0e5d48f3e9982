/*
 * Tests the transmitter simulator and its helpers: the request-frame reader that cuts frames out
 * of a byte stream, the code decoder that turns code strings into program lines and finds parity
 * faults, and TransmitterSim itself. SimHost drives the simulator on its virtual microsecond
 * clock. Each request goes in through Receive at the current time, and Poll returns the writes due
 * by then. ReplyFrameReader turns those writes back into packets, which Codes reduces to code and
 * payload pairs for comparison. Fault options in TxSimOptions name requests by their order of
 * arrival, counting from 1, so each test counts its requests to aim drops, damage, splits and
 * merges.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "link/link_packet.h"
#include "txsim/code_decoder.h"
#include "txsim/request_frames.h"
#include "txsim/transmitter_sim.h"

namespace tramsel {
namespace {

// Builds a well-formed request frame. The dereference assumes BuildRequestFrame succeeds for the
// small station and command numbers these tests pass.
std::string Request(int station, int command, std::string_view payload = {}) {
  return *BuildRequestFrame(static_cast<uint8_t>(station), static_cast<uint8_t>(command), payload);
}

TEST(RequestFrameReader, CutsFramesOutOfTheStream) {
  const std::string connect = Request(2, 1);
  const std::string block = Request(2, 25, "LF@L@LF@][");
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> frames;
  } cases[] = {
      {"whole", {connect}, {connect}},
      {"split over reads", {block.substr(0, 4), block.substr(4, 5), block.substr(9)}, {block}},
      {"two in one read", {connect + block}, {connect, block}},
      {"garbage before", {std::string("\x03\x01\xFF\x00", 4) + connect}, {connect}},
      {"damaged frame skipped", {block.substr(0, block.size() - 2) + "\x7F\x03" + connect}, {connect}},
      {"partial kept", {block.substr(0, block.size() - 1)}, {}},
  };
  // Each case gets a fresh reader, so bytes left from one case never reach the next. Frames are
  // drained after every chunk, the way a reader of a serial port would take them.
  for (const Case& c : cases) {
    RequestFrameReader reader;
    std::vector<std::string> got;
    for (const std::string& chunk : c.chunks) {
      reader.Append(chunk);
      while (auto frame = reader.Next()) got.push_back(*frame);
    }
    EXPECT_EQ(got, c.frames) << c.name;
  }
}

// The connect frame appended after 5000 junk bytes must still be the first frame out; the junk
// must not keep it waiting.
TEST(RequestFrameReader, GarbageDoesNotPileUp) {
  RequestFrameReader reader;
  reader.Append(std::string(5000, '\x01'));
  EXPECT_FALSE(reader.Next());
  const std::string connect = Request(2, 1);
  reader.Append(connect);
  EXPECT_EQ(reader.Next(), connect);
}

// An expectedLines of 0 leaves the split into lines to the decoder. With "OO", a count of 2 gives
// two lines and a count of 1 gives one.
TEST(CodeDecoder, CodeStringsBackToLines) {
  struct Case {
    std::string code;
    int expectedLines;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF@L@LF@][", 0, {"B60B0B60GXL3"}},
      {"LF@L@LF@][L", 0, {"B60B0B60GXL3J"}},
      // A jump marker before a line with an empty x: four separators up to the axis.
      {"LQLRLC]XLLLLQ^Q", 0, {"B1B2B3GXL1J", "BBB1GYSR3"}},
      {"LQLRLC]XLLLQ^Q", 0, {"B1B2B3GXL1", "BBB1GYSR3"}},
      {"LQLRLC]XLLQLR^Q", 0, {"B1B2B3GXL1", "BB1B2GYSR3"}},
      {"LQLRLC]XLO", 0, {"B1B2B3GXL1J", "D"}},
      {"LLLJE", 0, {"BBBGUNR1"}},
      {"LQLRLC[T", 0, {"B1B2B3GVNR4"}},
      {"O", 0, {"D"}},
      {"OO", 0, {"DD"}},
      {"OOO", 0, {"D", "DD"}},
      {"OO", 2, {"D", "D"}},
      {"OO", 1, {"DD"}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    DecodedCode decoded = DecodeCode(c.code, c.expectedLines);
    EXPECT_TRUE(decoded.ok) << c.code;
    EXPECT_EQ(decoded.lines, c.lines) << c.code;
  }
}

TEST(CodeDecoder, FaultsAreFound) {
  // Every symbol has exactly one byte; its neighbours with one bit changed are faults.
  for (int v = 0; v < 16; ++v) {
    // Traced: v = 3 has two set bits, so its byte is 0x40 + 3 = 0x43; v = 1 has one, so its byte
    // is 0x40 + 1 + 16 = 0x51. Every valid byte therefore has an odd count of set bits, and
    // flipping any single bit leaves an even count, which must give no symbol.
    const int byte = 0x40 + v + 16 * (__builtin_popcount(v) & 1);
    EXPECT_EQ(CodeSymbol(static_cast<uint8_t>(byte)), v);
    for (int bit = 0; bit < 8; ++bit) EXPECT_FALSE(CodeSymbol(static_cast<uint8_t>(byte ^ (1 << bit))));
  }
  // FirstParityFault returns the index of the first bad character. "LFAL@" differs from the clean
  // "LF@L@" only at index 2.
  EXPECT_EQ(FirstParityFault("LF@L@"), std::nullopt);
  EXPECT_EQ(FirstParityFault("LFAL@"), 2u);
  // Each of these strings must fail to decode as a whole, even where some of its lines would
  // decode.
  for (const char* broken : {"LF@L@LF@]", "LF@L@LF@", "LF@]L", "QLL]X", "LLLLL]X", "LQLRLC]XLL"}) {
    EXPECT_FALSE(DecodeCode(broken).ok) << broken;
  }
}

// A host on the simulator's virtual clock: every request is read at once and
// the writes due then are taken as replies.
class SimHost {
 public:
  explicit SimHost(TxSimOptions options = {}) : sim_(std::move(options)) {}

  // Collects only what is due at this same instant. Replies scheduled later, because of pacing or
  // a delay, are not in its result and need Advance or Wait.
  std::vector<LinkPacket> Send(int station, int command, std::string_view payload = {}) {
    sim_.Receive(now_, Request(station, command, payload));
    return Replies();
  }
  std::vector<LinkPacket> Replies() { return Parse(Raw()); }
  // The writes due now, as written.
  std::vector<std::string> Raw() { return sim_.Poll(now_); }
  void Advance(int64_t us) { now_ += us; }
  // Runs the clock to the next write and answers it.
  std::vector<LinkPacket> Wait() {
    // Jumps the clock to each next due time. Writes that parse to no whole packet, such as the
    // first piece of a split or a damaged frame, are consumed and the loop goes on. It returns
    // empty once nothing more is scheduled.
    while (auto due = sim_.NextDue()) {
      now_ = *due;
      auto replies = Replies();
      if (!replies.empty()) return replies;
    }
    return {};
  }
  TransmitterSim& sim() { return sim_; }
  int64_t now() const { return now_; }

  static std::vector<LinkPacket> Parse(const std::vector<std::string>& writes) {
    // One reader spans all the writes, so a frame split across two writes is still joined.
    ReplyFrameReader reader;
    std::vector<LinkPacket> packets;
    for (const std::string& w : writes) {
      reader.Append(w);
      while (auto frame = reader.NextFrame()) packets.push_back(ReplyPacket(*frame));
    }
    return packets;
  }

  // 9, 42 and the start: ready for the answer to 10.
  void Prepare(bool store) {
    Send(2, 9, "0");
    Send(2, 42, store ? "100@100@10@11" : "100@100@10@1");
    // Only the direct transfer sends 44. Storing therefore takes two requests before 10 and the
    // direct transfer three.
    if (!store) Send(2, 44, "1");
  }

 private:
  TransmitterSim sim_;
  int64_t now_ = 0;
};

// Holds only code and payload, so comparisons ignore anything else a LinkPacket carries.
struct Reply {
  int code;
  std::string payload;
  bool operator==(const Reply&) const = default;
};
std::vector<Reply> Codes(const std::vector<LinkPacket>& packets) {
  std::vector<Reply> out;
  for (const LinkPacket& p : packets) out.push_back({p.code, p.payload});
  return out;
}
// Lets gtest print a Reply in its failure messages.
void PrintTo(const Reply& r, std::ostream* os) { *os << r.code << " \"" << r.payload << "\""; }

TEST(TransmitterSim, AnswersTheConnectionAndManagementRequests) {
  TxSimOptions options;
  options.station = 3;
  options.version = 150;
  options.capacity = 80;
  SimHost host(options);
  struct Step {
    int station, command;
    const char* payload;
    std::vector<Reply> replies;
  } steps[] = {
      {3, 1, "", {{1, "150"}}},
      {2, 1, "", {{241, "3"}}},
      {2, 53, "", {}},  // another station's request is not ours to answer
      {3, 53, "", {{53, "80"}}},
      {3, 54, "1", {{54, ""}}},
      {3, 56, "0", {{56, "0"}}},
      {3, 56, "1", {{56, "1"}}},
      {3, 62, "0", {{62, ""}}},
      {3, 63, "1", {{63, ""}}},
      {3, 243, "0", {{243, ""}}},
      {9, 240, "9", {{240, ""}}},
      {9, 1, "", {{1, "150"}}},
      {3, 1, "", {{241, "9"}}},
      {9, 77, "", {}},
  };
  // The steps run in order on one host and depend on each other. After 240 with "9", the simulator
  // answers as station 9: station 3's connect gets 241 naming 9, and 77 to station 9 gets no
  // reply.
  for (const Step& s : steps) {
    EXPECT_EQ(Codes(host.Send(s.station, s.command, s.payload)), s.replies) << s.command;
  }
}

TEST(TransmitterSim, StoresAProgramAskingForBlocksInTurn) {
  SimHost host;
  host.Prepare(true);
  // Request 10 answers "1", the number of the block wanted first. Each block accepted moves that
  // number on: 2, then 3, then 4.
  EXPECT_EQ(Codes(host.Send(2, 10)), (std::vector<Reply>{{10, "1"}}));
  EXPECT_EQ(Codes(host.Send(2, 25, "LF@L@LF@][")), (std::vector<Reply>{{25, "2"}}));
  // The same block again before the answer to it went out: sent again.
  EXPECT_EQ(Codes(host.Send(2, 25, "LF@L@LF@][")), (std::vector<Reply>{{25, "2"}}));
  // A parity fault asks for the same block again.
  EXPECT_EQ(Codes(host.Send(2, 25, "LQLRLA]X")), (std::vector<Reply>{{25, "2"}}));
  EXPECT_EQ(Codes(host.Send(2, 25, "LQLRLC]XO")), (std::vector<Reply>{{25, "3"}}));
  EXPECT_EQ(Codes(host.Send(2, 25, "OO")), (std::vector<Reply>{{25, "4"}}));
  // The payload 4 matches the four lines decoded from three blocks. In a later test, a 3 given
  // against one line cancels with 55.
  EXPECT_EQ(Codes(host.Send(2, 254, "4")), (std::vector<Reply>{{254, "4"}}));
  EXPECT_EQ(Codes(host.Send(2, 254, "4")), (std::vector<Reply>{{254, "4"}}));  // its reply was lost
  EXPECT_FALSE(host.sim().NextDue());  // no 59 when storing

  // TakePrograms hands over the finished transfers. This one is marked store and sits in the box
  // until 62 with "0" empties it.
  auto programs = host.sim().TakePrograms();
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_TRUE(programs[0].store);
  EXPECT_EQ(programs[0].blocks, 3);
  EXPECT_EQ(programs[0].lines, (std::vector<std::string>{"B60B0B60GXL3", "B1B2B3GXL1", "D", "DD"}));
  EXPECT_EQ(host.sim().box().size(), 1u);
  host.Send(2, 62, "0");
  EXPECT_TRUE(host.sim().box().empty());
}

// The request carries no block number: the bytes of the block just taken
// are that block sent again only when they began to arrive before its answer
// had gone out whole; once it had, they are the next block.
TEST(TransmitterSim, TellsABlockSentAgainFromTheNextAlike) {
  const std::string line = "LF@L@LF@][";
  // Requests: 9, 42, 10, then the first block is request 4.
  struct Case {
    const char* name;
    std::set<int> TxSimFaults::*fault;  // at request 4
    bool beforeTheAnswer;  // the second block arrives before the first's answer is out
    std::vector<Reply> replies;  // written once the second block is in
    int blocksTaken;
  } cases[] = {
      {"after the answer: the next block", nullptr, false, {{25, "3"}}, 2},
      {"before the answer went out", nullptr, true, {{25, "2"}, {25, "2"}}, 1},
      {"its answer was dropped", &TxSimFaults::dropAt, false, {{25, "2"}}, 1},
      {"its answer was damaged", &TxSimFaults::corruptAt, false, {{25, "2"}}, 1},
      {"its answer was split", &TxSimFaults::splitAt, false, {{25, "3"}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TxSimOptions options;
    // The pointer to member picks which fault set gets request 4, the first block's answer.
    if (c.fault) (options.faults.*c.fault).insert(4);
    SimHost host(options);
    host.Prepare(true);
    host.Send(2, 10);
    // The first block goes in without its replies being read, so its answer stays pending until
    // the clock moves and Poll is called.
    host.sim().Receive(host.now(), Request(2, 25, line));
    if (!c.beforeTheAnswer) {
      host.Advance(1'000'000);  // every piece of the answer is out
      host.Raw();
    }
    host.Advance(1000);
    // Traced: when the answer is split, both pieces went out, so the same bytes count as the next
    // block and the reply is 3. When the answer is dropped or damaged, it never arrived whole, so
    // the bytes are the first block again and the reply is 2.
    EXPECT_EQ(Codes(host.Send(2, 25, line)), c.replies);
    host.Advance(1000);
    host.Send(2, 254, "0");
    const auto programs = host.sim().TakePrograms();
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].blocks, c.blocksTaken);
  }
}

TEST(TransmitterSim, StuckAtABlockAsksForItForEver) {
  TxSimOptions options;
  // Whatever block arrives after block 2 is wanted, the reply keeps asking for 2, here for twenty
  // rounds.
  options.faults.stuckAtBlock = 2;
  SimHost host(options);
  host.Prepare(true);
  host.Send(2, 10);
  EXPECT_EQ(Codes(host.Send(2, 25, "LF@L@LF@][")), (std::vector<Reply>{{25, "2"}}));
  for (int k = 0; k < 20; ++k) {
    host.Advance(1000);
    EXPECT_EQ(Codes(host.Send(2, 25, "LQLRLC]X")), (std::vector<Reply>{{25, "2"}}));
  }
}

TEST(TransmitterSim, SmallDirectTransfersEndWith59) {
  for (int blocks : {1, 5, 6}) {
    TxSimOptions options;
    // 250 ms is 250'000 on the microsecond clock. It is the gap checked between the 254 and the
    // 59.
    options.doneDelayMs = 250;
    SimHost host(options);
    host.Prepare(false);
    host.Send(2, 10);
    // x grows from block to block: no two blocks alike.
    for (int b = 1; b <= blocks; ++b) host.Send(2, 25, "L" + std::string(b, 'Q') + "LRLC]X");
    ASSERT_EQ(Codes(host.Send(2, 254, "0")), (std::vector<Reply>{{254, std::to_string(blocks)}})) << blocks;
    const int64_t end = host.now();
    std::vector<LinkPacket> later = host.Wait();
    // With up to five blocks, exactly one 59 comes, 250'000 us after the end. With six, Wait runs
    // out of due writes and returns empty.
    if (blocks <= 5) {
      EXPECT_EQ(Codes(later), (std::vector<Reply>{{59, ""}})) << blocks;
      EXPECT_EQ(host.now() - end, 250'000);
    } else {
      EXPECT_TRUE(later.empty()) << blocks;
    }
  }
}

TEST(TransmitterSim, WrongLineCountOrUndecodableBlockCancels) {
  {
    SimHost host;
    host.Prepare(true);
    host.Send(2, 10);
    host.Send(2, 25, "LF@L@LF@][");
    // One decoded line against an expected count of 3 cancels with 55 "1", and no program is kept.
    EXPECT_EQ(Codes(host.Send(2, 254, "3")), (std::vector<Reply>{{55, "1"}}));
    EXPECT_TRUE(host.sim().TakePrograms().empty());
  }
  {
    SimHost host;
    host.Prepare(true);
    host.Send(2, 10);
    // A block that cannot be decoded cancels at once with the same 55 "1", while a parity fault
    // asks for the block again.
    EXPECT_EQ(Codes(host.Send(2, 25, "LF@L@LF@]")), (std::vector<Reply>{{55, "1"}}));
  }
}

TEST(TransmitterSim, InjectedTransmitterFrames) {
  TxSimOptions options;
  // busyAt and repeatAt are keyed by request number, cancelAtBlock by block number. Request 2 gets
  // 21 carrying 3000, request 3 gets 22, request 4 gets its normal 42, and the second block gets
  // 55 carrying 14.
  options.faults.busyAt[2] = 3000;
  options.faults.repeatAt = {3};
  options.faults.cancelAtBlock[2] = 14;
  SimHost host(options);
  EXPECT_EQ(Codes(host.Send(2, 9, "0")), (std::vector<Reply>{{9, ""}}));             // request 1
  EXPECT_EQ(Codes(host.Send(2, 42, "100@100@10@11")), (std::vector<Reply>{{21, "3000"}}));
  EXPECT_EQ(Codes(host.Send(2, 42, "100@100@10@11")), (std::vector<Reply>{{22, ""}}));
  EXPECT_EQ(Codes(host.Send(2, 42, "100@100@10@11")), (std::vector<Reply>{{42, ""}}));
  host.Send(2, 10);
  EXPECT_EQ(Codes(host.Send(2, 25, "LF@L@LF@][")), (std::vector<Reply>{{25, "2"}}));
  EXPECT_EQ(Codes(host.Send(2, 25, "LQLRLC]X")), (std::vector<Reply>{{55, "14"}}));
  // The transfer is over: further blocks are not taken.
  EXPECT_TRUE(host.Send(2, 25, "LQLRLC]X").empty());
}

TEST(TransmitterSim, ReplyFaultsAtGivenRequests) {
  TxSimOptions options;
  options.faults.dropAt = {1};
  options.faults.corruptAt = {2};
  options.faults.splitAt = {3};
  options.faults.mergeAt = {4};
  options.faults.silentFrom = 6;
  SimHost host(options);
  // The clean frame a capacity request gets; the capacity defaults to 64 here. The damaged, split
  // and merged writes below are judged against it.
  const std::string capacity = BuildReplyFrame(53, "64");

  EXPECT_TRUE(host.Send(2, 53).empty());

  // Request 2 is corrupted: the write keeps the clean frame's length but not its bytes, and the
  // reader finds no frame in it.
  host.sim().Receive(host.now(), Request(2, 53));
  auto corrupted = host.Raw();
  ASSERT_EQ(corrupted.size(), 1u);
  EXPECT_EQ(corrupted[0].size(), capacity.size());
  EXPECT_NE(corrupted[0], capacity);
  EXPECT_TRUE(SimHost::Parse(corrupted).empty());

  // Request 3 is split into two writes. The second is due only after the clock moves, and 20 ms is
  // enough for it here.
  host.sim().Receive(host.now(), Request(2, 53));
  auto first = host.Raw();
  ASSERT_EQ(first.size(), 1u);
  host.Advance(20'000);
  auto rest = host.Raw();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(first[0] + rest[0], capacity);

  // Held, then written in one piece with the next reply.
  host.sim().Receive(host.now(), Request(2, 53));
  EXPECT_TRUE(host.Raw().empty());
  host.Advance(10'000);
  host.sim().Receive(host.now(), Request(2, 54, "1"));
  auto merged = host.Raw();
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0], capacity + BuildReplyFrame(54, {}));

  // Under silentFrom 6, request 5 (the 54) was still answered through the merge. Request 6 gets
  // nothing, and nothing more is scheduled.
  EXPECT_TRUE(host.Send(2, 53).empty());
  EXPECT_FALSE(host.sim().NextDue());
}

TEST(TransmitterSim, RatesFollowTheSeed) {
  auto run = [](uint32_t seed) {
    TxSimOptions options;
    options.seed = seed;
    options.faults.dropRate = 0.3;
    SimHost host(options);
    std::string answered;
    // With dropRate 0.3, 200 requests expect about 60 losses. The bounds 30 to 90 leave room for
    // chance, and the same seed must give the same pattern.
    for (int i = 0; i < 200; ++i) answered += host.Send(2, 53).empty() ? '-' : '+';
    return answered;
  };
  const std::string a = run(7);
  EXPECT_EQ(a, run(7));
  EXPECT_NE(a, run(8));
  const auto lost = std::count(a.begin(), a.end(), '-');
  EXPECT_GT(lost, 30);
  EXPECT_LT(lost, 90);
}

TEST(TransmitterSim, PacingTakesTheWireTime) {
  TxSimOptions options;
  options.pace = true;
  SimHost host(options);
  const std::string request = Request(2, 53);
  // Under pacing, the reply waits for the request's bytes to cross the wire and then for its own
  // bytes to cross. The clock therefore ends at the sum of both wire times.
  host.sim().Receive(0, request);
  EXPECT_TRUE(host.Raw().empty());  // its last byte is still on the way
  auto replies = host.Wait();
  ASSERT_EQ(replies.size(), 1u);
  const size_t replyBytes = BuildReplyFrame(53, "64").size();
  EXPECT_EQ(host.now(), TransmitterSim::WireTimeUs(request.size()) + TransmitterSim::WireTimeUs(replyBytes));
}

}  // namespace
}  // namespace tramsel
