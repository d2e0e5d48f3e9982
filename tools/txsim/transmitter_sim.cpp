/*
 * Simulates the transmitter's protocol side, driven entirely by times the caller supplies. Receive
 * cuts whole request frames from the host's bytes and queues them with their arrival times. Poll
 * handles due frames in time order through Handle, which keeps the transfer state. Poll then
 * releases the due writes, which Reply, Send and Schedule have queued. A reply passes through
 * Reply, which applies the configured faults, and then through Schedule, which keeps the line in
 * byte order and merges held replies. NextDue tells the caller when to poll again, and the Take
 * functions hand over the collected log, programs and events.
 */
#include "txsim/transmitter_sim.h"

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "txsim/code_decoder.h"

namespace tramsel {

namespace {

std::string Number(long long value) { return std::to_string(value); }

// A direct transfer of at most this many blocks is followed by 59 once the
// machine has its code.
constexpr int kSmallDirectBlocks = 5;

}  // namespace

// The initialisers follow the declaration order, so options_ is already moved in when random_ and
// station_ read it.
TransmitterSim::TransmitterSim(TxSimOptions options)
    : options_(std::move(options)), random_(options_.seed), station_(options_.station) {}

// With pacing, a chunk's bytes follow any earlier chunk still on the wire. For example, if earlier
// bytes finish at 5000 µs and 10 bytes come in at 1000 µs, the chunk is in at 5000 + 10416 = 15416
// µs. Every frame completed by this chunk gets that time.
void TransmitterSim::Receive(int64_t nowUs, std::string_view bytes) {
  int64_t at = nowUs;
  if (options_.pace) {
    rxWireFreeUs_ = std::max(rxWireFreeUs_, nowUs) + WireTimeUs(bytes.size());
    at = rxWireFreeUs_;
  }
  reader_.Append(bytes);
  while (auto frame = reader_.Next()) {
    // Without pacing a frame is read the moment it is there.
    const int64_t start = options_.pace ? at - WireTimeUs(frame->size()) : at;
    inbound_.push_back({at, std::move(*frame), start});
  }
}

// Each pass takes the earliest due item: the front inbound frame, or the earliest delayed frame,
// found by a full search. A tie goes to the inbound frame. Delayed frames go straight to Schedule,
// untouched by the reply faults.
std::vector<std::string> TransmitterSim::Poll(int64_t nowUs) {
  for (;;) {
    auto delayed = std::min_element(delayed_.begin(), delayed_.end(),
                                    [](const Inbound& a, const Inbound& b) { return a.atUs < b.atUs; });
    const bool haveInbound = !inbound_.empty() && inbound_.front().atUs <= nowUs;
    const bool haveDelayed = delayed != delayed_.end() && delayed->atUs <= nowUs;
    if (!haveInbound && !haveDelayed) break;
    if (haveInbound && (!haveDelayed || inbound_.front().atUs <= delayed->atUs)) {
      Inbound in = std::move(inbound_.front());
      inbound_.erase(inbound_.begin());
      // HandleBlock compares this start time with when the last block answer went out, to tell a
      // resent block from the next one.
      currentStartUs_ = in.startUs;
      Handle(in.atUs, in.frame);
    } else {
      Inbound out = std::move(*delayed);
      delayed_.erase(delayed);
      Schedule(out.atUs, std::move(out.frame));
    }
  }
  std::vector<std::string> due;
  while (!writes_.empty() && writes_.front().atUs <= nowUs) {
    Write& w = writes_.front();
    // The write carrying the last byte of the current block answer records its release time,
    // ending that answer's kNotOut state.
    if (w.tracked != 0 && w.tracked == blockAnswer_) blockAnswerOutUs_ = nowUs;
    Log(nowUs, false, w.bytes, w.note);
    due.push_back(std::move(w.bytes));
    writes_.erase(writes_.begin());
  }
  return due;
}

// Looks at the first inbound frame, the first write and every delayed frame. delayed_ is not kept
// in time order.
std::optional<int64_t> TransmitterSim::NextDue() const {
  std::optional<int64_t> next;
  auto consider = [&](int64_t at) {
    if (!next || at < *next) next = at;
  };
  if (!inbound_.empty()) consider(inbound_.front().atUs);
  for (const Inbound& d : delayed_) consider(d.atUs);
  if (!writes_.empty()) consider(writes_.front().atUs);
  return next;
}

// Each of these moves its vector out and leaves an empty one behind, so every entry is handed over
// once.
std::vector<TxSimLogEntry> TransmitterSim::TakeLog() { return std::exchange(log_, {}); }
std::vector<TxSimProgram> TransmitterSim::TakePrograms() { return std::exchange(programs_, {}); }
std::vector<std::string> TransmitterSim::TakeEvents() { return std::exchange(events_, {}); }

void TransmitterSim::Log(int64_t atUs, bool fromHost, std::string_view bytes, std::string note) {
  log_.push_back({atUs, fromHost, fromHost ? currentRequest_ : 0, std::string(bytes), std::move(note)});
}

// requestLog_ is the index Handle gave the request's own log entry. If TakeLog has emptied the log
// since, the index lies past the end and the note is not added.
void TransmitterSim::NoteRequest(std::string text) {
  if (requestLog_ < log_.size()) {
    std::string& note = log_[requestLog_].note;
    if (!note.empty()) note += "; ";
    note += text;
  }
}

// Dividing by max + 1 gives a draw in [0, 1). A rate of 0 never hits and a rate of 1 always does;
// a draw of 0.25 against a rate of 0.3 hits.
bool TransmitterSim::Chance(double rate) {
  // Drawn for every reply whether or not the fault is asked for, so that a
  // seed gives the same faults whichever rates are set.
  const double draw = static_cast<double>(random_()) / (static_cast<double>(std::mt19937::max()) + 1.0);
  return draw < rate;
}

// The request number counts every frame handed over, including frames for other stations. The
// silent, busy and repeat faults are checked before the station, so they apply to those frames
// too.
void TransmitterSim::Handle(int64_t nowUs, const std::string& frame) {
  currentRequest_ = ++requests_;
  requestLog_ = log_.size();
  Log(nowUs, true, frame, {});
  auto packet = ParseRequestFrame(frame);
  if (!packet) return;  // the reader hands over sound frames only
  const TxSimFaults& faults = options_.faults;

  // Once reached, silence holds for every later request as well.
  if (faults.silentFrom > 0 && requests_ >= faults.silentFrom) {
    NoteRequest("silent");
    return;
  }
  // Busy and repeat answers use Send, so the reply faults never touch them. The host's resend gets
  // a new request number, which is no longer in the map, so it is carried out.
  if (auto busy = faults.busyAt.find(requests_); busy != faults.busyAt.end()) {
    NoteRequest("busy " + Number(busy->second) + " ms");
    Send(nowUs, 21, Number(busy->second));
    return;
  }
  if (faults.repeatAt.count(requests_)) {
    NoteRequest("asked to send again");
    Send(nowUs, 22, {});
    return;
  }

  const std::string& payload = packet->payload;
  // Code 240 is accepted for any station. A code-1 request for a different station is answered
  // with 241 and our station, and any other request for a different station gets no answer.
  if (packet->station != station_ && packet->code != 240) {
    if (packet->code == 1) {
      NoteRequest("station " + Number(packet->station) + " is not ours");
      Reply(nowUs, 241, Number(station_));
    } else {
      NoteRequest("for another station");
    }
    return;
  }

  switch (packet->code) {
    case 1:
      Reply(nowUs, 1, Number(options_.version));
      break;
    case 53:
      Reply(nowUs, 53, Number(options_.capacity));
      break;
    case 54:
      NoteRequest("sub station " + payload);
      Reply(nowUs, 54, {});
      break;
    case 9:
      transfer_ = Transfer{};
      transfer_.prepared = true;
      haveLastBlock_ = false;
      Reply(nowUs, 9, {});
      break;
    // The mode is the text after the last '@', or the whole payload if there is none. For example,
    // "…@12" gives 12, so the transfer stores, while "…@2" sends directly.
    case 42: {
      // speed@speed@empty answers@mode, the mode plus 10 when storing.
      const size_t lastField = payload.rfind('@');
      const int mode = ReadDecimal(std::string_view(payload).substr(lastField == std::string::npos ? 0 : lastField + 1));
      transfer_.store = mode >= 10;
      NoteRequest(std::string("line settings, ") + (transfer_.store ? "storing" : "direct"));
      Reply(nowUs, 42, {});
      break;
    }
    case 44:
      transfer_.store = false;
      Reply(nowUs, 44, {});
      break;
    // A positive wanted is what lets HandleBlock accept blocks. Before this answer, or after a
    // reset, wanted is 0 and blocks are refused.
    case 10:
      transfer_.blocks.clear();
      transfer_.ended = false;
      haveLastBlock_ = false;
      transfer_.wanted = options_.firstBlock;
      Reply(nowUs, 10, Number(options_.firstBlock));
      break;
    case 25:
      HandleBlock(nowUs, payload);
      break;
    case 254:
      HandleEnd(nowUs, payload);
      break;
    case 26:
      transfer_ = Transfer{};
      haveLastBlock_ = false;
      Note("download cancelled by the host");
      Reply(nowUs, 26, {});
      break;
    case 56:
      // Any payload other than exactly "0" turns the key on.
      downloadKey_ = payload != "0";
      Reply(nowUs, 56, downloadKey_ ? "1" : "0");
      break;
    case 62:
      // The newest stored program is removed, and an empty box is left as it is.
      if (!box_.empty()) box_.pop_back();
      Reply(nowUs, 62, {});
      break;
    case 63:
      box_.clear();
      Reply(nowUs, 63, {});
      break;
    // A station outside 0..255 is ignored, but it is still acknowledged.
    case 240: {
      const int station = ReadDecimal(payload);
      if (station >= 0 && station <= 255) {
        station_ = station;
        Note("station changed to " + Number(station));
      }
      Reply(nowUs, 240, {});
      break;
    }
    case 243:
      Reply(nowUs, 243, {});
      break;
    // An unknown code is logged and gets no reply.
    default:
      NoteRequest("not understood");
      break;
  }
}

// The checks run in a fixed order: a resend, the stuck fault, a planned cancel, a parity fault,
// and a failed decode. Only a block that passes all of them is kept and the next one asked for.
void TransmitterSim::HandleBlock(int64_t nowUs, const std::string& block) {
  if (transfer_.wanted <= 0 || transfer_.ended) {
    NoteRequest("block not asked for");
    return;
  }
  // If the answer asking for block 4 went out whole at 50000 µs, the same bytes starting at 49000
  // µs are block 3 resent, so block 4 is asked for again. If they start at 60000 µs, they are
  // taken as block 4. While the answer has not gone out, kNotOut makes any start count as a
  // resend.
  if (haveLastBlock_ && block == lastBlock_ && currentStartUs_ <= blockAnswerOutUs_) {
    NoteRequest("block " + Number(transfer_.wanted - 1) + " again: asking for " + Number(transfer_.wanted));
    AskForBlock(nowUs, transfer_.wanted);
    return;
  }
  if (options_.faults.stuckAtBlock > 0 && transfer_.wanted >= options_.faults.stuckAtBlock) {
    NoteRequest("stuck: asking for block " + Number(transfer_.wanted) + " again");
    AskForBlock(nowUs, transfer_.wanted);
    return;
  }
  auto& cancels = options_.faults.cancelAtBlock;
  // The entry is erased, so each planned cancel fires only once, even if the host starts again and
  // reaches the same block.
  if (auto cancel = cancels.find(transfer_.wanted); cancel != cancels.end()) {
    NoteRequest("cancelling with reason " + Number(cancel->second));
    Note("cancelled at block " + Number(transfer_.wanted) + " with reason " + Number(cancel->second));
    Send(nowUs, 55, Number(cancel->second));
    cancels.erase(cancel);
    transfer_ = Transfer{};
    haveLastBlock_ = false;
    return;
  }
  if (auto fault = FirstParityFault(block)) {
    NoteRequest("parity fault at byte " + Number(static_cast<long long>(*fault)) + ": asking again");
    Note("parity fault in block " + Number(transfer_.wanted));
    // What comes next is this block again, whatever came before it.
    haveLastBlock_ = false;
    AskForBlock(nowUs, transfer_.wanted);
    return;
  }
  // A block that does not decode into whole lines ends the transfer with reason 1.
  if (!DecodeCode(block).ok) {
    NoteRequest("not a whole number of lines: cancelling");
    Note("block " + Number(transfer_.wanted) + " does not decode into lines");
    Send(nowUs, 55, "1");
    transfer_ = Transfer{};
    haveLastBlock_ = false;
    return;
  }
  NoteRequest("block " + Number(transfer_.wanted));
  transfer_.blocks.push_back(block);
  lastBlock_ = block;
  haveLastBlock_ = true;
  ++transfer_.wanted;
  AskForBlock(nowUs, transfer_.wanted);
}

// Each answer gets a new tracking number, and its out-time stays kNotOut until Poll releases the
// write carrying its last byte.
void TransmitterSim::AskForBlock(int64_t nowUs, int wanted) {
  blockAnswer_ = ++trackedReplies_;
  blockAnswerOutUs_ = kNotOut;
  Reply(nowUs, 25, Number(wanted), blockAnswer_);
}

void TransmitterSim::HandleEnd(int64_t nowUs, const std::string& payload) {
  const int report = ReadDecimal(payload);
  // A repeated end gets the same line count as before, and no program is taken twice.
  if (transfer_.ended) {
    // The acknowledgement was lost and the host asks again.
    NoteRequest("end again");
    Reply(nowUs, 254, Number(transfer_.endReport));
    return;
  }
  if (transfer_.wanted <= 0) {
    NoteRequest("end without a transfer");
    return;
  }
  TxSimProgram program;
  program.store = transfer_.store;
  program.blocks = static_cast<int>(transfer_.blocks.size());
  program.reportedLines = report;
  for (const std::string& block : transfer_.blocks) program.code += block;
  DecodedCode decoded = DecodeCode(program.code, report);
  // The reported count is compared only when it is not 0. For example, a report of 12 against 11
  // decoded lines cancels with reason 1.
  if (!decoded.ok || (report != 0 && static_cast<size_t>(report) != decoded.lines.size())) {
    NoteRequest("line count does not match: cancelling");
    Note("end reports " + Number(report) + " lines, " + Number(static_cast<long long>(decoded.lines.size())) +
         " received");
    Send(nowUs, 55, "1");
    transfer_ = Transfer{};
    haveLastBlock_ = false;
    return;
  }
  program.lines = std::move(decoded.lines);
  const int lines = static_cast<int>(program.lines.size());
  NoteRequest("end of data, " + Number(lines) + " lines");
  transfer_.ended = true;
  transfer_.endReport = lines;
  if (program.store) box_.push_back(program);
  // A direct transfer of at most five blocks is followed by 59 after doneDelayMs. At 300 ms, that
  // is 300000 µs after the end, through delayed_.
  const bool small = !program.store && program.blocks <= kSmallDirectBlocks;
  programs_.push_back(std::move(program));
  Reply(nowUs, 254, Number(lines));
  if (small) delayed_.push_back({nowUs + int64_t{options_.doneDelayMs} * 1000, BuildReplyFrame(59, {})});
}

// The four fault draws and where are taken on every reply, even one about to be dropped, so the
// random sequence depends only on the number of replies. A garbage burst is queued ahead of the
// reply it precedes.
void TransmitterSim::Reply(int64_t nowUs, uint8_t code, std::string_view payload, uint64_t tracked) {
  std::string frame = BuildReplyFrame(code, payload);
  const TxSimFaults& faults = options_.faults;
  const int r = currentRequest_;
  const bool drop = Chance(faults.dropRate) || faults.dropAt.count(r);
  const bool corrupt = Chance(faults.corruptRate) || faults.corruptAt.count(r);
  const bool split = Chance(faults.splitRate) || faults.splitAt.count(r);
  const bool merge = Chance(faults.mergeRate) || faults.mergeAt.count(r);
  const uint32_t where = random_();
  if (drop) {
    Log(nowUs, false, frame, "dropped");
    return;
  }
  std::string note;
  if (faults.garbageAt.count(r)) Schedule(nowUs, std::string(faults.garbageBytes, static_cast<char>(kFrameLead)), "garbage");
  if (corrupt) {
    // Flip one bit before the end byte (which the host does not examine),
    // until the host no longer takes a frame from it.
    uint32_t pick = where;
    for (;;) {
      // The modulus leaves out the end byte, and pick / 7 % 8 chooses which bit of the byte is
      // flipped. Flipping repeats, with fresh draws, until the host's own reader finds no frame in
      // the bytes.
      const size_t at = pick % (frame.size() - 1);
      frame[at] = static_cast<char>(frame[at] ^ (1 << (pick / 7 % 8)));
      pick = random_();
      ReplyFrameReader host;
      host.Append(frame);
      if (!host.NextFrame()) break;
    }
    note = "corrupted";
  }
  // A damaged answer never counts as gone out whole.
  if (corrupt) tracked = 0;
  if (split) {
    // Both pieces are never empty. For example, a 6-byte frame with where = 13 cuts at 1 + 13 % 5
    // = 4, giving 4 bytes and then 2. Only the second piece carries the tracking, since it holds
    // the last byte.
    const size_t cut = 1 + where % (frame.size() - 1);
    Schedule(nowUs, frame.substr(0, cut), note.empty() ? "split" : note + ", split");
    Schedule(nowUs + int64_t{options_.splitGapMs} * 1000, frame.substr(cut), "rest of split", false, tracked);
    return;
  }
  if (merge) note = note.empty() ? "held to merge" : note + ", held to merge";
  Schedule(nowUs, std::move(frame), std::move(note), merge, tracked);
}

// A frame started by the transmitter, queued as it is, with no faults and no tracking.
void TransmitterSim::Send(int64_t atUs, uint8_t code, std::string_view payload) {
  Schedule(atUs, BuildReplyFrame(code, payload));
}

void TransmitterSim::Schedule(int64_t atUs, std::string bytes, std::string note, bool held, uint64_t tracked) {
  // The line carries one byte after the other: nothing overtakes what is
  // queued, and with pacing every byte takes its wire time.
  int64_t start = atUs;
  // A write never starts before the latest queued one unless that one is held. With pacing, it
  // also waits for the wire and occupies it for its own bytes.
  if (!writes_.empty() && !writes_.back().held) start = std::max(start, writes_.back().atUs);
  int64_t done = start;
  if (options_.pace) {
    done = std::max(start, txWireFreeUs_) + WireTimeUs(bytes.size());
    txWireFreeUs_ = done;
  }
  // Merging appends these bytes to the held write. That write goes out when both parts are on the
  // line, and it takes over the tracking of this frame.
  if (!writes_.empty() && writes_.back().held) {
    // A held reply goes out together with this frame, in one write.
    Write& w = writes_.back();
    w.bytes += bytes;
    w.atUs = std::max(done, w.readyUs);
    w.held = false;
    if (tracked != 0) w.tracked = tracked;
    w.note += ", merged with the next frame";
    if (!note.empty()) w.note += ", " + note;
    return;
  }
  Write w;
  w.readyUs = done;
  // A held write waits mergeHoldMs past its own time, for example 100 ms, or 100000 µs. It goes
  // out alone if no frame comes to merge with it by then.
  w.atUs = held ? done + int64_t{options_.mergeHoldMs} * 1000 : done;
  w.bytes = std::move(bytes);
  w.note = std::move(note);
  w.held = held;
  w.tracked = tracked;
  writes_.push_back(std::move(w));
}

}  // namespace tramsel
