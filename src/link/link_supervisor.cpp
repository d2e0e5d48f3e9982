// The request poller, the connection supervisor, the connect reply, the
// connection check and the station reassignment of a new transmitter.
#include "link/transmitter_link.h"

namespace tramsel {

namespace {

constexpr TextView kNotFound = u"消息:\r\n无法连接到传送器";

}  // namespace

TransmitterLink::TransmitterLink(const LinkHost& host, MacTable& machines, AppSettings& settings)
    : host_(host), machines_(machines), settings_(settings) {}

void TransmitterLink::StartRequestPoller() { ArmRequestPoller(); }

void TransmitterLink::RequestLinkOperation(int code) {
  s_.pendingRequest = code;
  if (s_.requestPollerLost) ArmRequestPoller();
}

// Without its timer no request would ever be taken up: a request waiting is
// dropped with the message, and the next request tries for a timer again.
void TransmitterLink::ArmRequestPoller() {
  s_.requestPollerLost = !host_.timers.SetTimer(kRequestPollTimer, kRequestPollPeriodMs);
  if (s_.requestPollerLost && s_.pendingRequest != 0) {
    s_.pendingRequest = 0;
    Tell(kNotFound);
  }
}

// Without its timer the supervisor cannot go on looking for the transmitter:
// the operation ends as the operator ending the wait ends it, with the
// message shown.
void TransmitterLink::ArmSupervisor() {
  if (host_.timers.SetTimer(kSupervisorTimer, kSupervisorPeriodMs) || !s_.superviseActive) return;
  StopConnecting(LinkOutcome::Failed);
  Tell(kNotFound);
}

void TransmitterLink::StopConnecting(LinkOutcome outcome) {
  s_.superviseActive = false;
  ClosePort();
  EndOperation(outcome, kNotFound);
  host_.ui.SetStatusText(kNotFound);
}

void TransmitterLink::OnRequestPollTick() {
  host_.timers.KillTimer(kRequestPollTimer);
  switch (s_.pendingRequest) {
    case ConnectionCheck:
    case FileTransfer:
    case DeleteCurrentCode:
    case ClearAllCode:
    case EnableDownloadKey:
    case DisableDownloadKey:
    case AllowStationMatching:
      // A small direct transfer waiting for its 59 is over: what comes
      // from it now is left from an earlier transfer.
      if (s_.phase == LinkPhase::AwaitingDelivery) ClosePort();
      s_.phase = LinkPhase::Connecting;
      s_.superviseActive = true;
      s_.newDevicePrompted = false;
      s_.assigningStation = false;
      s_.connectCountdown = 15;
      currentMachine().status = Undetermined;
      ConnectionStep();
      s_.currentOperation = s_.pendingRequest;
      s_.pendingRequest = 0;
      ArmSupervisor();
      break;
    default:
      break;
  }
  ArmRequestPoller();
}

void TransmitterLink::OnSupervisorTick() {
  host_.timers.KillTimer(kSupervisorTimer);
  // While the new-transmitter question is open its port must stay open.
  if (!s_.assigningStation) ConnectionStep();
  // The countdown and its question belong to the search for the transmitter.
  if (StillConnecting()) {
    if (s_.connectCountdown > 0) --s_.connectCountdown;
    if (s_.connectCountdown == 0) {
      s_.connectCountdown = -1;
      const bool goOn = Ask(u"连接超时", u"连接传送器超时,是否继续连接??");
      // Connected while the question was open: the answer no longer applies.
      if (StillConnecting()) {
        if (goOn) {
          s_.connectCountdown = 30;
        } else {
          StopConnecting(LinkOutcome::TimedOut);
        }
      }
    }
  }
  if (s_.superviseActive) ArmSupervisor();
}

bool TransmitterLink::StillConnecting() { return s_.superviseActive && currentMachine().status != Online; }

// One attempt to reach the transmitter: opens at most one port per call;
// ports that are not CH341 ports are passed over at once.
void TransmitterLink::ConnectionStep() {
  if (!s_.superviseActive) return;
  if (currentMachine().status == Online) {
    s_.superviseActive = false;
    return;
  }
  if (s_.portList.empty()) {
    EnumeratePorts();
    host_.ui.SetStatusText(u"尚未连接\r\n等待设备连接...");
    return;
  }
  while (s_.nextPortIndex < static_cast<int>(s_.portList.size())) {
    if (host_.serial.PortOpen()) host_.serial.SetPortOpen(false);
    const int number = PortNumber(s_.portList[s_.nextPortIndex]);
    if (IsCh341Port(number)) {
      host_.ui.SetStatusText(u"尚未连接\r\n正在尝试连接");
      s_.triedPort = number;
      if (OpenPort(number) && SendConnect()) {
        ++s_.nextPortIndex;
        return;
      }
    }
    ++s_.nextPortIndex;
  }
  if (EnumeratePorts() != 0) {
    host_.ui.SetStatusText(u"尚未连接\r\n等待设备连接...");
  } else {
    host_.ui.SetStatusText(u"尚未连接\r\n等待设备连接2");
  }
}

bool TransmitterLink::SendConnect() { return SendRequest(currentStation(), CmdConnect, u""); }

void TransmitterLink::OnConnected(std::string_view payload) {
  const int port = host_.serial.CommPort();
  settings_.defaultPort = port;
  const int version = ReadDecimal(payload);
  machines_.forEachOnCurrentStation([&](MacRecord& m) {
    m.portNumber = port;
    m.status = Online;
    m.transmitterVersion = version;
  });
  host_.ui.SetStatusText(u"设备已连接\r\n等待更新数据");
  // A reconnection after a lost port starts the operation over.
  s_.phase = s_.currentOperation == FileTransfer ? LinkPhase::Transferring
             : s_.currentOperation != 0          ? LinkPhase::Commanding
                                                 : LinkPhase::Idle;
  switch (s_.currentOperation) {
    case ConnectionCheck: SendRequest(currentStation(), CmdPacketCapacity, u""); break;
    case FileTransfer:
      Pump(200);
      if (s_.phase == LinkPhase::Transferring) SendRequest(currentStation(), CmdPacketCapacity, u"");
      break;
    case DeleteCurrentCode: SendRequest(currentStation(), CmdDeleteCurrent, u"0"); break;
    case ClearAllCode: SendRequest(currentStation(), CmdClearAll, u"1"); break;
    case EnableDownloadKey: SendRequest(currentStation(), CmdDownloadKey, u"1"); break;
    case DisableDownloadKey: SendRequest(currentStation(), CmdDownloadKey, u"0"); break;
    case AllowStationMatching: SendRequest(currentStation(), CmdAllowStationMatching, u"0"); break;
    default: break;
  }
}

void TransmitterLink::OnPacketCapacity(std::string_view payload) {
  currentMachine().packetCapacity = ReadDecimal(payload);
  if (s_.currentOperation == FileTransfer) {
    if (const auto ended = StartTransfer()) {
      ClosePort();
      s_.currentOperation = 0;
      EndOperation(ended->first, ended->second);
      return;
    }
  } else if (s_.currentOperation != ConnectionCheck) {
    return;
  }
  // The answer to 54 is not waited for; a 54 that could not be written has
  // ended the operation, and the step after it would be taken on a closed port.
  if (SendRequest(currentStation(), CmdSelectSubStation, DecimalText(currentMachine().subStation))) {
    StepAfterSubStation();
  }
}

void TransmitterLink::StepAfterSubStation() {
  if (s_.currentOperation == ConnectionCheck) {
    constexpr TextView kConnected = u"链接成功\r\n待机中...";
    host_.ui.SetStatusText(kConnected);
    ClosePort();
    s_.currentOperation = 0;
    EndOperation(LinkOutcome::Success, kConnected);
  } else if (s_.currentOperation == FileTransfer) {
    SendRequest(currentStation(), CmdPrepareDownload, u"0");
  }
}

void TransmitterLink::OnNewTransmitter() {
  const int station = currentStation();
  const Text number = DecimalText(station);
  const Text question = u"发现新传送器,但是该设备与选择机台的主站号: " + number +
                        u" 不相符,是否自动更改新传送器站号为: " + number + u" ?";
  if (Ask(u"发现新设备", question)) {
    if (OpenPort(s_.triedPort)) {
      SendRequest(station, CmdAssignStation, number);
    } else {
      TellCaptioned(u"发现新设备", u"连接失败,请重试!");
    }
  }
  s_.assigningStation = false;
}

void TransmitterLink::OnStationAssigned() {
  s_.assigningStation = false;
  Tell(u"消息:\r\n主站号修改成功!");
}

}  // namespace tramsel
