// The link's busy state: set when the poller starts an operation, cleared at
// each of its ends, and nowhere else; each end reports how it ended.
#include <functional>

#include <gtest/gtest.h>

#include "link/link_rig.h"

namespace tramsel::test {
namespace {

// Looks at the busy state every virtual millisecond and keeps its changes.
class BusyWatch {
 public:
  explicit BusyWatch(LinkRig& rig) : rig_(rig) { Sample(); }

  bool BusyAt(int64_t at) const {
    bool busy = false;
    for (const auto& [when, state] : changes) {
      if (when > at) break;
      busy = state;
    }
    return busy;
  }
  int BusyPeriods() const {
    int periods = 0;
    for (const auto& change : changes) periods += change.second ? 1 : 0;
    return periods;
  }

  std::vector<std::pair<int64_t, bool>> changes;

 private:
  void Sample() {
    const bool busy = rig_.link->Busy();
    if (changes.empty() ? busy : changes.back().second != busy) changes.emplace_back(rig_.loop.now(), busy);
    rig_.loop.PostAt(rig_.loop.now() + 1, [this] { Sample(); });
  }
  LinkRig& rig_;
};

TEST(LinkBusy, FromThePollersStartToEveryEnd) {
  struct Case {
    const char* name;
    std::function<void(LinkRig&)> start;
    Text end;  // the last thing the operator is shown
    LinkOutcome outcome;  // how the last end was reported
    int busyPeriods = 1;
  } cases[] = {
      {"connection check", [](LinkRig& r) { r.link->RequestLinkOperation(ConnectionCheck); },
       u"链接成功\r\n待机中...", LinkOutcome::Success},
      {"management command", [](LinkRig& r) { r.link->RequestLinkOperation(DisableDownloadKey); },
       u"消息:\r\n下载键为禁用状态!", LinkOutcome::Success},
      {"download key left in the other state",
       [](LinkRig& r) {
         r.tx.keyAnswer = 1;
         r.link->RequestLinkOperation(DisableDownloadKey);
       },
       u"消息:\r\n下载键为启用状态!", LinkOutcome::Refused},
      {"direct transfer of 6 blocks",
       [](LinkRig& r) {
         r.document.SetBlocks(6);
         r.link->RequestTransfer(false);
       },
       u"消息:\r\n文件传送完成!", LinkOutcome::Success},
      // (A direct transfer of at most 5 blocks ends at the end of data too;
      // the wait for the transmitter's 59 is not busy: link_phase_test.cpp.)
      {"storing 3 blocks", [](LinkRig& r) { r.link->RequestTransfer(true); }, u"消息:\r\n文件传送完成!",
       LinkOutcome::Success},
      {"transmitter cancels",
       [](LinkRig& r) {
         r.tx.intercept = [&r](const LinkPacket& request) {
           if (request.code != CmdBlock) return false;
           r.tx.Reply(TxCancelled, "12");
           return true;
         };
         r.link->RequestTransfer(false);
       },
       u"传送器取消了传送!请检查单板机及传输器是否出错\r\n\r\n\r\n\r\n附加消息:传送超时", LinkOutcome::Refused},
      {"operator cancels",
       [](LinkRig& r) {
         r.document.SetBlocks(8);
         r.windows.cancelWhen = [&r] { return r.session().requestedBlock >= 2; };
         r.link->RequestTransfer(false);
       },
       u"消息:\r\n下载已取消!!", LinkOutcome::Cancelled},
      {"storing refused by an old transmitter",
       [](LinkRig& r) {
         r.tx.version = 150;
         r.ui.answers = {false};
         r.link->RequestTransfer(true);
       },
       u"使用了不支持的传送模式\r\n传送取消....", LinkOutcome::Cancelled},
      {"document that cannot be sent",
       [](LinkRig& r) {
         r.document.parseOk = false;
         r.link->RequestTransfer(false);
       },
       u"解析文件错误", LinkOutcome::Failed},
      {"no transmitter, the operator gives up",
       [](LinkRig& r) {
         r.tx.silent = {CmdConnect};
         r.ui.answers = {false};
         r.link->RequestLinkOperation(ConnectionCheck);
       },
       u"消息:\r\n无法连接到传送器", LinkOutcome::TimedOut},
      {"final time-out",
       [](LinkRig& r) {
         r.windows.modal = false;
         r.tx.silent = {CmdBlock};
         r.link->RequestTransfer(false);
       },
       u"串口发送超时,传送器没有响应.\r\n您要进行的操作可能已失败.", LinkOutcome::TimedOut},
      {"adapter pulled during the blocks",
       [](LinkRig& r) {
         r.tx.intercept = [&r](const LinkPacket& request) {
           if (request.code == CmdBlock) r.serial.writesFail = true;
           return false;
         };
         r.link->RequestTransfer(false);
       },
       u"错误:\r\n正在发送数据时端口意外关闭!!", LinkOutcome::Failed},
      // The failures end the operation; the reconnection starts it over.
      {"port lost and found again at the transfer's start",
       [](LinkRig& r) {
         r.tx.intercept = [&r](const LinkPacket& request) {
           if (request.code == CmdPacketCapacity && r.WriteTimes(CmdPacketCapacity).size() == 1) {
             r.serial.writesFail = true;
             r.loop.PostAt(r.loop.now() + 100, [&r] { r.serial.writesFail = false; });
           }
           return false;
         };
         r.document.SetBlocks(6);
         r.link->RequestTransfer(false);
       },
       u"消息:\r\n文件传送完成!", LinkOutcome::Success, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    BusyWatch watch(rig);
    rig.RunFor(50);
    EXPECT_FALSE(rig.link->Busy()) << "busy before the poller has started anything";
    c.start(rig);
    ASSERT_TRUE(rig.RunUntil([&] {
      return !rig.ui.events.empty() && rig.ui.events.back().text == c.end && rig.loop.now() > rig.ui.events.back().at;
    }));
    const int64_t endAt = rig.ui.events.back().at;
    rig.RunFor(5000);

    EXPECT_EQ(watch.BusyPeriods(), c.busyPeriods);
    // One report for one end (a lost port reports each failed write); the
    // last one with what the operator was last shown.
    ASSERT_FALSE(rig.outcomes.ends.empty());
    if (c.busyPeriods == 1) {
      EXPECT_EQ(rig.outcomes.ends.size(), 1u);
    }
    EXPECT_EQ(rig.outcomes.ends.back(), std::pair(c.outcome, c.end));
    ASSERT_FALSE(watch.changes.empty());
    EXPECT_FALSE(watch.changes.back().second);
    const int64_t idleAt = watch.changes.back().first;
    EXPECT_GE(idleAt, endAt);
    EXPECT_LE(idleAt, endAt + 1);
    // Busy whenever the host spoke to the transmitter within an operation.
    for (const FakeSerial::Write& w : rig.serial.writes) {
      if (static_cast<uint8_t>(w.bytes[2]) == CmdConnect && c.busyPeriods > 1) continue;
      EXPECT_TRUE(watch.BusyAt(w.at)) << "request " << static_cast<int>(static_cast<uint8_t>(w.bytes[2]))
                                      << " at " << w.at;
    }
  }
}

// The request code stays behind after some operations; the busy state does not.
TEST(LinkBusy, EndsWhereTheOperationCodeStaysBehind) {
  for (int request : {int(EnableDownloadKey), int(FileTransfer)}) {
    LinkRig rig;
    if (request == FileTransfer) {
      rig.link->RequestTransfer(true);
    } else {
      rig.link->RequestLinkOperation(request);
    }
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.ui.Messages().empty(); }));
    rig.RunFor(3000);
    EXPECT_EQ(rig.session().currentOperation, request);
    EXPECT_FALSE(rig.link->Busy());
  }
}

}  // namespace
}  // namespace tramsel::test
