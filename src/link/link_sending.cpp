// Requests to the transmitter and the reply time-out with its resends.
#include "link/transmitter_link.h"

namespace tramsel {

void TransmitterLink::ArmReplyTimer(int ms) { s_.replyTimer = host_.timers.ArmReplyTimer(ms); }

void TransmitterLink::DisarmReplyTimer() {
  if (s_.replyTimer == 0) return;
  const ReplyTimerHandle handle = s_.replyTimer;
  s_.replyTimer = 0;
  host_.timers.DisarmReplyTimer(handle);
}

void TransmitterLink::MarkStation(int status) {
  machines_.forEachOnCurrentStation([status](MacRecord& m) { m.status = status; });
}

void TransmitterLink::EndOperation(LinkOutcome outcome, TextView shown) {
  s_.phase = LinkPhase::Idle;
  if (host_.outcomes) host_.outcomes->OperationEnded(outcome, shown);
}

bool TransmitterLink::Busy() const {
  return s_.phase == LinkPhase::Connecting || s_.phase == LinkPhase::Commanding ||
         s_.phase == LinkPhase::Transferring;
}

bool TransmitterLink::SendRequest(int station, int command, TextView payload) {
  DisarmReplyTimer();
  const std::optional<std::string> frame = BuildRequestFrame(
      static_cast<uint8_t>(station), static_cast<uint8_t>(command), host_.codec.Encode(payload));
  if (!frame) {
    // Nothing longer than one frame can be sent; the operation cannot go on.
    constexpr TextView kTooLong = u"错误:\r\n数据包超过994字节,无法发送";
    ClosePort();
    EndOperation(LinkOutcome::Failed, kTooLong);
    Tell(kTooLong);
    return false;
  }
  SerialControl& serial = host_.serial;
  if (!serial.PortOpen()) {
    ClosePort();
    host_.waits.Sleep(5);
    currentMachine().status = Offline;
    if (command != CmdConnect) {
      constexpr TextView kPortClosed = u"错误:\r\n端口没有开启时试图发送数据";
      EndOperation(LinkOutcome::Failed, kPortClosed);
      Tell(kPortClosed);
    }
    return false;
  }
  if (!serial.Output(*frame)) {
    serial.SetInputLen(0);
    serial.SetPortOpen(false);
    // A running supervisor reconnects once the port is back.
    s_.superviseActive = true;
    currentMachine().status = Offline;
    ClosePort();
    host_.waits.Sleep(5);
    if (command != CmdConnect) {
      constexpr TextView kPortLost = u"错误:\r\n正在发送数据时端口意外关闭!!";
      EndOperation(LinkOutcome::Failed, kPortLost);
      Tell(kPortLost);
    }
    return false;
  }
  s_.lastStation = station;
  s_.lastCommand = command;
  s_.lastPayload = Text(payload);
  if (s_.replyTimer == 0) ArmReplyTimer(kReplyTimeoutMs);
  s_.pendingCommand = command;
  return true;
}

void TransmitterLink::OnReplyTimeout(ReplyTimerHandle handle) {
  // An expiry queued before its timer was disarmed is no longer wanted.
  if (handle == 0 || handle != s_.replyTimer) return;
  // A reply read from the line before this expiry had its turn is the answer.
  if (host_.serial.PortOpen()) s_.rxBuffer.Append(host_.serial.Input());
  // Bytes that make no whole frame now are what is left of a damaged reply.
  // Kept, they could join the reply to the resend into a frame that passes
  // the checksum by chance and asks for the wrong block.
  s_.rxBuffer.DropIncomplete();
  HandleFrames();
  if (s_.replyTimer != handle) return;  // answered meanwhile
  DisarmReplyTimer();
  if (s_.pendingCommand == 0) return;  // nothing is outstanding: nothing to send again
  if (s_.currentOperation == 0 && s_.lastCommand != CmdCancelDownload) {
    // The operation was cancelled meanwhile: what goes out from now on is a cancel.
    s_.lastCommand = CmdCancelDownload;
    s_.lastPayload.clear();
  }
  s_.pendingCommand = 0;
  MacRecord& machine = currentMachine();
  if (machine.status == Undetermined || machine.status == Offline) {
    // An unanswered connect request: the supervisor tries the next port.
    MarkStation(Offline);
    return;
  }
  ++s_.retryCount;
  const int limit = s_.lastCommand == CmdBlock ? kBlockSends : kRequestSends;
  if (s_.retryCount < limit) {
    SendRequest(s_.lastStation, s_.lastCommand, s_.lastPayload);
    return;
  }
  machine.status = Offline;
  if (s_.assigningStation) {
    s_.assigningStation = false;
    return;
  }
  MarkStation(Offline);
  constexpr TextView kNoAnswer = u"串口发送超时,传送器没有响应.\r\n您要进行的操作可能已失败.";
  ClosePort();
  EndOperation(LinkOutcome::TimedOut, kNoAnswer);
  Tell(kNoAnswer);
}

}  // namespace tramsel
