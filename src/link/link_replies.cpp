// Serial notifications, frames from the transmitter and their dispatch.
#include <algorithm>
#include <cstdio>

#include "link/transmitter_link.h"

namespace tramsel {

namespace {

constexpr int kMinBusyMs = 1;
constexpr int kMaxBusyMs = 60000;

}  // namespace

void TransmitterLink::OnCommEvent() {
  SerialControl& serial = host_.serial;
  if (serial.CommEvent() == CommEventReceive) {
    if (serial.PortOpen()) {
      ReceiveFrame();
    } else {
      Tell(u"错误:\r\n接受事件时检测到端口关闭");
    }
  }
  // The reply time-out runs only while a reply is awaited.
  if (serial.CommEvent() == CommEventSend && s_.pendingCommand != 0 && s_.replyTimer == 0) {
    ArmReplyTimer(kReplyTimeoutMs);
  }
}

void TransmitterLink::ReceiveFrame() {
  s_.rxBuffer.Append(host_.serial.Input());
  HandleFrames();
}

void TransmitterLink::HandleFrames() {
  std::vector<std::function<void()>> boxes;
  std::vector<std::function<void()>>* outer = std::exchange(afterFrames_, &boxes);
  // Handlers may wait and so read further frames themselves; each frame is
  // taken out of the buffer before it is handled, and closing the port
  // empties the buffer.
  while (std::optional<std::string> frame = s_.rxBuffer.NextFrame()) DispatchReply(ReplyPacket(*frame));
  afterFrames_ = outer;
  for (const std::function<void()>& box : boxes) box();
}

void TransmitterLink::Tell(TextView text) {
  AfterFrames([this, text = Text(text)] { host_.ui.ShowMessage(text); });
}

void TransmitterLink::TellCaptioned(TextView caption, TextView text) {
  AfterFrames([this, caption = Text(caption), text = Text(text)] { host_.ui.ShowCaptionedMessage(caption, text); });
}

void TransmitterLink::AfterFrames(std::function<void()> box) {
  if (afterFrames_) {
    afterFrames_->push_back(std::move(box));
  } else {
    box();
  }
}

void TransmitterLink::Pump(int ms) {
  // What the wait dispatches does not belong to the frames being handled.
  std::vector<std::function<void()>>* held = std::exchange(afterFrames_, nullptr);
  host_.waits.WaitPumping(ms);
  afterFrames_ = held;
}

bool TransmitterLink::Ask(TextView caption, TextView text) {
  std::vector<std::function<void()>>* held = std::exchange(afterFrames_, nullptr);
  const bool ok = host_.ui.Ask(caption, text);
  afterFrames_ = held;
  return ok;
}

void TransmitterLink::DispatchReply(const LinkPacket& reply) {
  const int code = reply.code;
  const std::string& payload = reply.payload;
  if (code == s_.pendingCommand) {
    s_.retryCount = 0;
    DisarmReplyTimer();
    s_.pendingCommand = 0;
    // The replies that name a block count the asks for it themselves.
    if (code != CmdFirstBlock && code != CmdBlock) s_.asksInARow = 0;
    HandleMatchedReply(code, payload);
  } else {
    HandleTransmitterFrame(code, payload);
  }
}

void TransmitterLink::HandleMatchedReply(int code, std::string_view payload) {
  switch (code) {
    case CmdConnect: OnConnected(payload); break;
    case CmdPrepareDownload: OnDownloadPrepared(); break;
    case CmdFirstBlock: OnFirstBlockWanted(payload); break;
    case CmdBlock: OnBlockTaken(payload); break;
    case CmdCancelDownload: OnDownloadCancelled(); break;
    case CmdLineSettings: OnLineSettingsTaken(); break;
    case CmdStartDirect: OnDownloadStarted(); break;
    case CmdPacketCapacity: OnPacketCapacity(payload); break;
    case CmdSelectSubStation: StepAfterSubStation(); break;
    case CmdDownloadKey: OnDownloadKeyState(payload); break;
    case CmdDeleteCurrent:
    case CmdClearAll: OnCodeDeleted(); break;
    case CmdAssignStation: OnStationAssigned(); break;
    case CmdAllowStationMatching: OnStationMatchingAllowed(); break;
    case CmdEndOfData: OnEndOfDataTaken(); break;
    default: break;
  }
}

void TransmitterLink::HandleTransmitterFrame(int code, std::string_view payload) {
  switch (code) {
    case TxBusy: OnBusy(ReadDecimal(payload)); break;
    case TxRepeat: OnRepeat(); break;
    // A cancel belongs to a transfer, a delivery to a small direct one whose
    // data is complete; at any other time they are left from an earlier one.
    case TxCancelled:
      if (s_.phase == LinkPhase::Transferring || s_.phase == LinkPhase::AwaitingDelivery) {
        OnTransmitterCancelled(payload);
      }
      break;
    case TxDelivered:
      if (DeliveryAwaited()) OnDelivered();
      break;
    case TxNewTransmitter:
      // Asked once the frames read with it have been handled; from now on a
      // second report is not asked about, and the supervisor keeps the port.
      if (s_.newDevicePrompted) break;
      s_.newDevicePrompted = true;
      s_.assigningStation = true;
      AfterFrames([this] { OnNewTransmitter(); });
      break;
    case TxDump: {
      Text dump;
      for (char byte : payload) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", static_cast<uint8_t>(byte));
        dump.append(hex, hex + 3);
      }
      Tell(dump);
      break;
    }
    case TxDiagnosticText: Tell(host_.codec.Decode(UpToFirstZero(payload))); break;
    default: break;  // an answer to a request given up or replaced
  }
}

void TransmitterLink::OnBusy(int ms) {
  // The request stays outstanding and is resent when this time passes
  // unanswered; with none outstanding there is nothing to wait for.
  if (s_.pendingCommand == 0) return;
  s_.retryCount = 0;
  DisarmReplyTimer();
  ArmReplyTimer(std::clamp(ms, kMinBusyMs, kMaxBusyMs));
}

void TransmitterLink::OnRepeat() {
  // A repeat asks again for the request outstanding; with none outstanding
  // (the wait for delivery, its end answered) there is nothing to repeat.
  if (s_.pendingCommand == 0) return;
  if (s_.currentOperation == 0) {
    SendRequest(currentStation(), CmdCancelDownload, u"");
  } else if (s_.lastCommand != 0 && AskedAgain()) {
    s_.retryCount = 0;
    SendRequest(s_.lastStation, s_.lastCommand, s_.lastPayload);
  }
}

bool TransmitterLink::AskedAgain() {
  if (++s_.asksInARow <= kBlockSends) return true;
  constexpr TextView kAskedAgain = u"错误:\r\n传送器反复要求同一数据包,传送已停止.\r\n请检查传送器及线路.";
  ClosePort();
  EndOperation(LinkOutcome::Refused, kAskedAgain);
  EndProgressDialogIfVisible();
  Tell(kAskedAgain);
  return false;
}

}  // namespace tramsel
