// Proof run of the link: many seeded transfers of generated programs to the
// simulated transmitter, each with its own faults on the line, on a virtual
// clock (the real time-outs without the real waiting). Every transfer must end
// in the exact program or in a failure message that names what went wrong —
// never in a wrong program, and never without an outcome.
//
//   link_transfer_proof [--transfers N] [--seed S] [--verbose] [--log]
//
// Prints one line per transfer that is not sound, then the figures; exit 0
// when every transfer was sound.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "code3b/code_parser.h"
#include "code3b/memory_code_editor.h"
#include "link/link_rig.h"
#include "txsim/transmitter_sim.h"

namespace tramsel::test {
namespace {

const Text kDirectDone = u"恭喜\r\n代码传送成功!";
const Text kStoreDone = u"消息:\r\n文件传送完成!";
const Text kTimedOut = u"串口发送超时,传送器没有响应.\r\n您要进行的操作可能已失败.";
const Text kCancelled = u"传送器取消了传送!请检查单板机及传输器是否出错\r\n\r\n\r\n\r\n附加消息:";
const Text kNoTransmitter = u"消息:\r\n无法连接到传送器";

struct Plan {
  uint32_t seed = 0;
  bool store = false;
  std::string profile;
  std::string kind;  // of program
  Text program;
  TxSimOptions sim;
};

std::string Move(std::mt19937& random, int x) {
  static const char* const kWords[] = {"L1", "L2", "L3", "L4", "SR1", "SR2", "NR3", "NR4"};
  const int y = static_cast<int>(random() % 99999);
  return "B" + std::to_string(x) + " B" + std::to_string(y) + " B" + std::to_string(x + y) +
         (random() % 2 ? " GX " : " GY ") + kWords[random() % 8] + "\r\n";
}

// Three kinds of program:
//  - unique: moves with values unique to the program, no two blocks alike;
//    now and then a stop;
//  - comb: one move over and over (the teeth of a comb), so that consecutive
//    blocks are alike; with or without its DD;
//  - steps: a few moves repeated as a whole, so that lines repeat and blocks
//    repeat or not as the pattern falls on them.
Text GenerateProgram(std::mt19937& random, int lines, std::string& kind) {
  std::string text = "/* proof */\r\n";
  bool end = true;
  switch (random() % 3) {
    case 0:
      kind = "unique";
      for (int k = 0; k < lines; ++k) text += random() % 17 == 0 ? "D\r\n" : Move(random, 1000 + k * 7 + random() % 7);
      break;
    case 1: {
      kind = "comb";
      const std::string tooth = Move(random, 1000 + random() % 9000);
      for (int k = 0; k < lines; ++k) text += tooth;
      end = random() % 2 == 0;
      break;
    }
    default: {
      kind = "steps";
      std::vector<std::string> pattern(1 + random() % 4);
      for (std::string& move : pattern) move = Move(random, 1000 + random() % 9000);
      for (int k = 0; k < lines; ++k) text += pattern[k % pattern.size()];
      break;
    }
  }
  if (end) text += "DD\r\n";
  return FromUtf8(text);
}

Plan MakePlan(uint32_t seed) {
  std::mt19937 random(seed);
  Plan plan;
  plan.seed = seed;
  plan.store = random() % 3 == 0;
  // A third of the programs short enough (up to 5 blocks) to wait for the 59 when sent direct.
  const int lines = 1 + static_cast<int>(random() % 3 == 0 ? random() % 15 : random() % 150);
  plan.program = GenerateProgram(random, lines, plan.kind);
  plan.sim.seed = seed;
  // Now and then the machine takes its time before the transmitter says 59.
  plan.sim.doneDelayMs = random() % 2 == 0 ? 1000 + static_cast<int>(random() % 20000) : 300;
  std::uniform_real_distribution<double> rate(0.0, 0.12);
  auto request = [&](int first, int last) { return first + static_cast<int>(random() % (last - first + 1)); };
  TxSimFaults& f = plan.sim.faults;
  switch (random() % 9) {
    case 0: plan.profile = "clean"; break;
    case 1: plan.profile = "drop"; f.dropRate = rate(random); break;
    case 2: plan.profile = "corrupt"; f.corruptRate = rate(random); break;
    case 3:
      plan.profile = "split+merge";
      f.splitRate = 3 * rate(random);
      f.mergeRate = 3 * rate(random);
      break;
    case 4:
      plan.profile = "busy21";
      for (int n = 1 + random() % 3; n > 0; --n) f.busyAt[request(1, 40)] = request(1, 3000);
      break;
    case 5:
      plan.profile = "repeat22";
      for (int n = 1 + random() % 3; n > 0; --n) f.repeatAt.insert(request(1, 40));
      break;
    case 6: plan.profile = "cancel55"; f.cancelAtBlock[request(1, 30)] = request(0, 15); break;
    case 7: plan.profile = "silence"; f.silentFrom = request(1, 60); break;
    default:
      plan.profile = "mixed";
      f.dropRate = rate(random) / 2;
      f.corruptRate = rate(random) / 2;
      f.splitRate = rate(random);
      f.mergeRate = rate(random);
      f.busyAt[request(1, 40)] = request(1, 1500);
      f.repeatAt.insert(request(1, 40));
      if (random() % 3 == 0) f.cancelAtBlock[request(1, 30)] = request(0, 15);
      break;
  }
  return plan;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& part : parts) all += part;
  return all;
}

struct Result {
  std::string outcome;  // "exact program", "time-out message", ...
  std::string fault;    // empty when sound
  int64_t virtualMs = 0;
  bool waitedForDelivery = false;  // a direct transfer of at most 5 blocks
};

// How one transfer ended, from what the operator was shown and what the
// transmitter took in.
Result Check(const Plan& plan, LinkRig& rig, const std::vector<TxSimProgram>& programs,
             const std::vector<std::string>& events) {
  Result result;
  const CodeImage& image = rig.document.image;
  const bool done = !rig.ui.Messages().empty() || rig.ui.LastStatus() == std::optional<Text>(kNoTransmitter);
  const std::vector<Text> messages = rig.ui.Messages();
  const std::string code = Join(image.blocks);
  // Whatever the transmitter took in as a whole program is the program.
  for (const TxSimProgram& p : programs) {
    if (p.code != code || p.blocks != image.blockCount() || p.store != plan.store ||
        p.reportedLines != image.lineCount) {
      result.fault = "WRONG PROGRAM taken in: " + std::to_string(p.blocks) + " blocks, " +
                     std::to_string(p.reportedLines) + " lines reported, " + std::to_string(p.code.size()) +
                     " code bytes; sent " + std::to_string(image.blockCount()) + " blocks, " +
                     std::to_string(image.lineCount) + " lines, " + std::to_string(code.size()) + " code bytes";
      return result;
    }
  }
  if (!done) {
    result.fault = "no outcome within an hour";
    return result;
  }
  if (messages.size() > 1) {
    result.fault = "more than one message: " + ToUtf8(messages[0]) + " / " + ToUtf8(messages[1]);
    return result;
  }
  // The transmitter's own cancel, not one for a fault it found in what it got.
  const bool cancelInjected = std::any_of(events.begin(), events.end(), [](const std::string& event) {
    return event.rfind("cancelled at block", 0) == 0;
  });
  if (messages.empty()) {
    result.outcome = "connection given up";
    if (plan.sim.faults.silentFrom != 1) result.fault = "gave up connecting to a transmitter that answers";
    return result;
  }
  const Text& last = messages.back();
  // A direct transfer of up to five blocks waits for the machine's own word
  // (59); longer ones, and every store, end when the end of data is taken.
  const bool waitsForMachine = !plan.store && image.blockCount() <= 5;
  result.waitedForDelivery = waitsForMachine;
  if (last == (waitsForMachine ? kDirectDone : kStoreDone)) {
    result.outcome = "exact program";
    if (programs.size() != 1) result.fault = "success message without the program";
  } else if (last == kTimedOut) {
    result.outcome = "time-out message";
    if (plan.profile == "clean") result.fault = "timed out on a clean line";
  } else if (last.rfind(kCancelled, 0) == 0) {
    if (cancelInjected) {
      result.outcome = "cancel message";
    } else if (std::any_of(events.begin(), events.end(), [](const std::string& event) {
                 return event.find("does not decode") != std::string::npos || event.rfind("end reports", 0) == 0;
               })) {
      // The transmitter cancelled because what it got was not the program.
      result.fault = "transmitter found a wrong program:";
      for (const std::string& event : events) result.fault += " " + event;
    } else {
      // A damaged reply that still passed for a whole cancel frame.
      result.outcome = "cancel read from a damaged reply";
    }
  } else {
    result.outcome = "other message";
    result.fault = "ended with " + ToUtf8(last);
  }
  return result;
}

// The frame log of the simulator, for replaying an unsound transfer.
void PrintLog(TransmitterSim& sim, const std::vector<std::string>& events) {
  for (const std::string& event : events) std::fprintf(stderr, "event: %s\n", event.c_str());
  for (const TxSimLogEntry& entry : sim.TakeLog()) {
    std::string hex;
    for (const unsigned char c : entry.bytes) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02X ", c);
      hex += byte;
    }
    std::fprintf(stderr, "%8lld %s %4d %s %s\n", static_cast<long long>(entry.atUs / 1000),
                 entry.fromHost ? "<" : ">", entry.request, hex.c_str(), entry.note.c_str());
  }
}

Result RunTransfer(const Plan& plan, bool printLog) {
  LinkRig rig;
  Result result;
  // The program, parsed and imaged as the main window does it.
  MemoryCodeEditor editor(plan.program);
  std::vector<ParsedLine> parsed;
  if (!ParseCodeDocument(editor, rig.settings, rig.ui, parsed, rig.document.image)) {
    result.fault = "generated program did not parse";
    return result;
  }
  rig.ui.events.clear();
  // The program's own image is built once, at the simulator's capacity.
  rig.document.image.clear();
  if (!BuildCodeImage(parsed, plan.sim.capacity, rig.ui, rig.document.image)) {
    result.fault = "generated program gave no image";
    return result;
  }

  TransmitterSim sim(plan.sim);
  std::vector<TxSimProgram> programs;
  std::optional<VirtualLoop::Id> pending;
  std::function<void()> pump = [&] {
    pending.reset();
    for (std::string& bytes : sim.Poll(rig.loop.now() * 1000)) rig.serial.Arrive(3, std::move(bytes), 0);
    for (TxSimProgram& p : sim.TakePrograms()) programs.push_back(std::move(p));
    if (std::optional<int64_t> due = sim.NextDue()) {
      const int64_t at = std::max(rig.loop.now() + 1, (*due + 999) / 1000);
      pending = rig.loop.PostAt(at, pump);
    }
  };
  rig.serial.peer = [&](const std::string& frame) {
    sim.Receive(rig.loop.now() * 1000, frame);
    if (pending) rig.loop.Cancel(*pending);
    pump();
  };
  // A dead transmitter: the operator stops asking to go on connecting.
  for (int k = 0; k < 4; ++k) rig.ui.answers.push_back(false);

  rig.link->RequestTransfer(plan.store);
  auto ended = [&] {
    return !rig.ui.Messages().empty() || rig.ui.LastStatus() == std::optional<Text>(kNoTransmitter);
  };
  rig.RunUntil(ended, 3'600'000);
  // Whatever else would still happen, within the next minute.
  rig.RunFor(60'000);
  for (TxSimProgram& p : sim.TakePrograms()) programs.push_back(std::move(p));

  const std::vector<std::string> events = sim.TakeEvents();
  Result checked = Check(plan, rig, programs, events);
  checked.virtualMs = rig.loop.now();
  if (printLog && !checked.fault.empty()) PrintLog(sim, events);
  return checked;
}

}  // namespace
}  // namespace tramsel::test

int main(int argc, char** argv) {
  using namespace tramsel::test;
  int transfers = 10000;
  uint32_t seed = 1;
  bool verbose = false, printLog = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--transfers") && i + 1 < argc) {
      transfers = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
      seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (!std::strcmp(argv[i], "--verbose")) {
      verbose = true;
    } else if (!std::strcmp(argv[i], "--log")) {
      printLog = true;
    } else {
      std::fprintf(stderr, "usage: link_transfer_proof [--transfers N] [--seed S] [--verbose] [--log]\n");
      return 2;
    }
  }
  std::map<std::string, std::map<std::string, int>> table;  // profile -> outcome -> count
  std::map<std::string, std::map<std::string, int>> kinds;  // kind of program -> outcome -> count
  int faults = 0;
  int lateDeliveries = 0;  // small direct transfers whose 59 came a second or more after their end
  int64_t virtualMs = 0;
  for (int k = 0; k < transfers; ++k) {
    const Plan plan = MakePlan(seed + static_cast<uint32_t>(k));
    const Result result = RunTransfer(plan, printLog);
    virtualMs += result.virtualMs;
    const std::string outcome = result.fault.empty() ? result.outcome : "UNSOUND";
    ++table[plan.profile][outcome];
    ++kinds[plan.kind][outcome];
    if (result.outcome == "exact program" && !plan.store && plan.sim.doneDelayMs >= 1000 &&
        result.waitedForDelivery) {
      ++lateDeliveries;
    }
    if (!result.fault.empty() || verbose) {
      std::printf("seed %u (%s, %s program, %s, 59 after %d ms): %s\n", plan.seed, plan.profile.c_str(),
                  plan.kind.c_str(), plan.store ? "store" : "direct", plan.sim.doneDelayMs,
                  (result.fault.empty() ? result.outcome : result.fault).c_str());
    }
    faults += result.fault.empty() ? 0 : 1;
  }
  std::printf("%d transfers from seed %u, %.1f virtual hours, %d unsound; %d exact with a 59 1 to 21 s late\n",
              transfers, seed, static_cast<double>(virtualMs) / 3.6e6, faults, lateDeliveries);
  for (const auto* rows : {&table, &kinds}) {
    for (const auto& [row, outcomes] : *rows) {
      std::printf("  %-12s", row.c_str());
      for (const auto& [outcome, count] : outcomes) std::printf("  %s %d", outcome.c_str(), count);
      std::printf("\n");
    }
  }
  return faults == 0 ? 0 : 1;
}
