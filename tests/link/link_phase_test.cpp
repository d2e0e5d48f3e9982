// What the link is doing decides what a frame from the transmitter means: the
// code has reached the machine (59) only while a small direct transfer waits
// for it, the transmitter cancelled (55) only during a transfer or that wait.
// The wait itself keeps nothing busy, and no wait goes on without an end.
#include <gtest/gtest.h>

#include "link/link_rig.h"

namespace tramsel::test {
namespace {

const Text kWaitingForDelivery = u"文件传送完成\r\n等待传送器下载完成";
const Text kDelivered = u"恭喜\r\n代码传送成功!";
const Text kSent = u"消息:\r\n文件传送完成!";
const Text kTransmitterCancelled = u"传送器取消了传送!请检查单板机及传输器是否出错\r\n\r\n\r\n\r\n附加消息:代码出错";

bool WaitingForDelivery(const LinkRig& rig) { return rig.ui.LastStatus() == kWaitingForDelivery; }

// The 59 of a small direct transfer comes while the next transfer is under
// way: it belongs to the earlier one, whose wait ended when the next began.
TEST(LinkPhase, LateDeliveryOfAnEarlierTransferIsIgnored) {
  LinkRig rig;
  rig.tx.deliveredDelayMs = 2500;
  rig.link->RequestTransfer(false);  // 3 blocks
  ASSERT_TRUE(rig.RunUntil([&] { return WaitingForDelivery(rig); }));
  EXPECT_FALSE(rig.link->Busy());
  const std::vector<std::string> first = rig.tx.blocks;

  rig.document.SetBlocks(20);
  rig.link->RequestTransfer(false);
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.ui.Messages().empty(); }));
  rig.RunFor(10000);
  EXPECT_EQ(rig.ui.Messages(), std::vector<Text>{kSent});
  EXPECT_EQ(rig.tx.blocks, rig.document.image.blocks);
  EXPECT_NE(rig.tx.blocks, first);
  EXPECT_FALSE(rig.PortOpen());
}

// Frames that mean something only in another phase, arriving while a
// management command or the blocks of a transfer are under way.
TEST(LinkPhase, FramesOutOfTheirPhaseAreIgnored) {
  struct Case {
    const char* name;
    int request;
    int trigger;        // the request after which the frame comes
    int code;           // the frame
    Text message;       // the only message shown
  } cases[] = {
      {"55 during a management command", DeleteCurrentCode, CmdDeleteCurrent, TxCancelled,
       u"消息:\r\n文件删除成功!"},
      {"59 during the blocks", FileTransfer, CmdBlock, TxDelivered, kSent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.document.SetBlocks(6);
    bool sent = false;
    rig.tx.intercept = [&](const LinkPacket& request) {
      if (request.code == c.trigger && !sent) {
        sent = true;
        rig.tx.Reply(c.code, "1", 5);
      }
      return false;
    };
    if (c.request == FileTransfer) {
      rig.link->RequestTransfer(false);
    } else {
      rig.link->RequestLinkOperation(c.request);
    }
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.ui.Messages().empty(); }));
    rig.RunFor(5000);
    EXPECT_TRUE(sent);
    EXPECT_EQ(rig.ui.Messages(), std::vector<Text>{c.message});
    EXPECT_EQ(rig.outcomes.ends.back(), std::pair(LinkOutcome::Success, c.message));
    if (c.request == FileTransfer) {
      EXPECT_EQ(rig.tx.blocks, rig.document.image.blocks);
    }
  }
}

// The reply to the end of data is lost and the transmitter's 59 comes while
// the end awaits its reply: it has taken the end, and the code has arrived.
TEST(LinkPhase, DeliveryWhileTheEndOfDataAwaitsItsReply) {
  LinkRig rig;
  rig.tx.intercept = [&](const LinkPacket& request) {
    if (request.code != CmdEndOfData) return false;
    rig.tx.Reply(TxDelivered, "", 300);
    return true;
  };
  rig.link->RequestTransfer(false);
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.ui.Messages().empty(); }));
  rig.RunFor(5000);
  EXPECT_EQ(rig.ui.Messages(), std::vector<Text>{kDelivered});
  EXPECT_EQ(rig.WriteTimes(CmdEndOfData).size(), 1u);
  EXPECT_TRUE(rig.windows.endedWithOk);
  EXPECT_FALSE(rig.PortOpen());
}

// The reply that ends a transfer and a cancel read together: once the reply
// has closed the port, what else came from it is not handled.
TEST(LinkPhase, FramesLeftFromAPortAHandlerClosedAreNotHandled) {
  LinkRig rig;
  rig.document.SetBlocks(6);
  rig.tx.intercept = [&](const LinkPacket& request) {
    if (request.code != CmdEndOfData) return false;
    rig.tx.SendBytes(BuildReplyFrame(CmdEndOfData, "") + BuildReplyFrame(TxCancelled, "1"));
    return true;
  };
  rig.link->RequestTransfer(false);
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.ui.Messages().empty(); }));
  rig.RunFor(3000);
  EXPECT_EQ(rig.ui.Messages(), std::vector<Text>{kSent});
  EXPECT_EQ(rig.outcomes.ends.size(), 1u);
  EXPECT_EQ(rig.ui.LastStatus(), u"文件传送完成\r\n");
}

// The transmitter cancels the transfer at once (it is busy with another):
// the progress dialog does not open for a transfer that has ended.
TEST(LinkPhase, ProgressDialogOpensOnlyWhileTheTransferRuns) {
  LinkRig rig;
  rig.windows.modal = false;
  rig.tx.intercept = [&](const LinkPacket& request) {
    if (request.code != CmdPrepareDownload) return false;
    rig.tx.Reply(TxCancelled, "11");
    return true;
  };
  rig.link->RequestTransfer(false);
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.ui.Messages().empty(); }));
  rig.RunFor(3000);
  EXPECT_EQ(rig.ui.Messages(),
            std::vector<Text>{u"传送器取消了传送!请检查单板机及传输器是否出错\r\n\r\n\r\n\r\n附加消息:传送器正在进行传送"});
  EXPECT_EQ(rig.windows.opened, 0);
}

// While a small direct transfer waits for the transmitter's word, the link is
// free: the wait reports the transfer's end, and the word comes as a second.
TEST(LinkPhase, WaitingForDeliveryIsNotBusy) {
  struct Case {
    const char* name;
    int code;
    LinkOutcome outcome;
    Text message;
  } cases[] = {
      {"the code reached the machine", TxDelivered, LinkOutcome::Success, kDelivered},
      {"the transmitter cancelled", TxCancelled, LinkOutcome::Refused, kTransmitterCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.tx.intercept = [&](const LinkPacket& request) {
      if (request.code != CmdEndOfData) return false;
      rig.tx.Reply(CmdEndOfData, "");
      rig.tx.Reply(c.code, "1", 3000);
      return true;
    };
    rig.link->RequestTransfer(false);
    ASSERT_TRUE(rig.RunUntil([&] { return WaitingForDelivery(rig); }));
    EXPECT_FALSE(rig.link->Busy());
    EXPECT_TRUE(rig.PortOpen());
    EXPECT_EQ(rig.outcomes.ends,
              (std::vector<std::pair<LinkOutcome, Text>>{{LinkOutcome::Success, kWaitingForDelivery}}));
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.ui.Messages().empty(); }));
    EXPECT_EQ(rig.ui.Messages(), std::vector<Text>{c.message});
    EXPECT_EQ(rig.outcomes.ends.back(), std::pair(c.outcome, c.message));
    EXPECT_FALSE(rig.PortOpen());
  }
}

// A repeat request (22) while the wait for 59 goes on asks for nothing: the
// end of data was answered, and sending it again would report the end twice.
TEST(LinkPhase, RepeatWhileWaitingForDeliveryAsksForNothing) {
  LinkRig rig;
  rig.tx.intercept = [&](const LinkPacket& request) {
    if (request.code != CmdEndOfData) return false;
    rig.tx.Reply(CmdEndOfData, "");
    rig.tx.Reply(TxRepeat, "", 500);
    rig.tx.Reply(TxDelivered, "", 2000);
    return true;
  };
  rig.link->RequestTransfer(false);
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.ui.Messages().empty(); }));
  rig.RunFor(3000);
  EXPECT_EQ(rig.WriteTimes(CmdEndOfData).size(), 1u);
  EXPECT_EQ(rig.ui.Messages(), std::vector<Text>{kDelivered});
  EXPECT_EQ(rig.outcomes.ends, (std::vector<std::pair<LinkOutcome, Text>>{{LinkOutcome::Success, kWaitingForDelivery},
                                                                          {LinkOutcome::Success, kDelivered}}));
}

// The transmitter asks for no block: nothing would ever come after it.
TEST(LinkPhase, FirstBlockWantedIsZeroEndsTheTransfer) {
  LinkRig rig;
  rig.tx.intercept = [&](const LinkPacket& request) {
    if (request.code != CmdFirstBlock) return false;
    rig.tx.Reply(CmdFirstBlock, "0");
    return true;
  };
  rig.link->RequestTransfer(false);
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.ui.Messages().empty(); }));
  const Text nothingWanted = u"消息:\r\n传送器没有要求任何数据包,传送结束.";
  EXPECT_EQ(rig.ui.Messages(), std::vector<Text>{nothingWanted});
  EXPECT_EQ(rig.outcomes.ends, (std::vector<std::pair<LinkOutcome, Text>>{{LinkOutcome::Refused, nothingWanted}}));
  EXPECT_TRUE(rig.WriteTimes(CmdBlock).empty());
  EXPECT_FALSE(rig.PortOpen());
  EXPECT_FALSE(rig.link->Busy());
  EXPECT_TRUE(rig.windows.endedWithOk);
}

// The operator cancels while nothing is outstanding (the wait for 59, which
// never comes): the cancel goes out itself.
TEST(LinkPhase, CancelWhileWaitingForDeliverySendsTheCancel) {
  LinkRig rig;
  rig.tx.intercept = [&](const LinkPacket& request) {
    if (request.code != CmdEndOfData) return false;
    rig.tx.Reply(CmdEndOfData, "");
    return true;
  };
  rig.link->RequestTransfer(false);
  ASSERT_TRUE(rig.RunUntil([&] { return WaitingForDelivery(rig); }));
  rig.link->OnSendCancelEvent();
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.ui.Messages().empty(); }));
  EXPECT_EQ(rig.serial.WrittenCodes().back(), CmdCancelDownload);
  EXPECT_EQ(rig.ui.Messages(), std::vector<Text>{u"消息:\r\n下载已取消!!"});
  EXPECT_EQ(rig.outcomes.ends.back().first, LinkOutcome::Cancelled);
  EXPECT_FALSE(rig.PortOpen());
}

// A cancel that comes after its transfer has ended changes nothing.
TEST(LinkPhase, CancelAfterTheEndIsIgnored) {
  LinkRig rig;
  rig.document.SetBlocks(6);
  rig.link->RequestTransfer(false);
  ASSERT_TRUE(rig.RunUntil([&] { return !rig.ui.Messages().empty(); }));
  const size_t writes = rig.serial.writes.size();
  rig.link->OnSendCancelEvent();
  rig.RunFor(3000);
  EXPECT_EQ(rig.ui.LastStatus(), u"文件传送完成\r\n");
  EXPECT_EQ(rig.serial.writes.size(), writes);
  EXPECT_EQ(rig.ui.Messages(), std::vector<Text>{kSent});
}

}  // namespace
}  // namespace tramsel::test
