// The transmitter link: finds the transmitter on a CH341 serial port,
// connects to the current machine's master station and carries out the
// operation the user interface asked for (connection check, file transfer,
// management commands), one request per reply.
//
// Everything runs on the user-interface thread. The host owns one
// TransmitterLink and calls its entry points (below) from its message loop:
//   timer 2           -> OnSupervisorTick()
//   timer 6           -> OnRequestPollTick()
//   reply time-out    -> OnReplyTimeout(handle)
//   serial notify     -> OnCommEvent()
//   EVENT_SEND_READY  -> OnSendReadyEvent()
//   EVENT_SEND_CANCEL -> OnSendCancelEvent()
// Message boxes and WaitPumping inside these entry points dispatch further
// messages, so the entry points are re-entered; the link is written for that.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/operator_ui.h"
#include "common/text.h"
#include "common/text_codec.h"
#include "config/app_settings.h"
#include "config/mac_table.h"
#include "link/link_codes.h"
#include "link/link_session.h"
#include "link/link_timers.h"
#include "link/link_waits.h"
#include "link/port_directory.h"
#include "link/send_progress.h"
#include "link/serial_control.h"
#include "link/transfer_document.h"

namespace tramsel {

// How a link operation ended.
enum class LinkOutcome {
  Success,
  Refused,    // the transmitter would not do it, or did something else
  Cancelled,  // the operator or the transmitter stopped it
  TimedOut,   // the transmitter did not answer, or could not be found
  Failed,     // the port, the file or the frame would not do
};

// Told at the end of every operation how it ended, with the message or status
// text that tells the operator (shown just after). A direct transfer of at
// most 5 blocks ends when its data is complete (the link is free again while
// the transmitter passes the code on) and reports the transmitter's word on
// it (59 or 55) as a further end, unless another operation has begun meanwhile.
class LinkOutcomeSink {
 public:
  virtual ~LinkOutcomeSink() = default;
  virtual void OperationEnded(LinkOutcome outcome, TextView shown) = 0;
};

// Everything the link talks to, provided by its host.
struct LinkHost {
  SerialControl& serial;
  PortDirectory& ports;
  LinkTimers& timers;
  LinkWaits& waits;
  OperatorUi& ui;
  TransferWindows& windows;
  TransferDocument& document;
  const TextCodec& codec;  // payload text <-> the ANSI code page
  LinkOutcomeSink* outcomes = nullptr;  // none when the messages say all the host needs
};

// The port number of a port name: the name without its first three
// characters ("COM"), read as a decimal number; a name of three characters
// or fewer is read whole.
int PortNumber(TextView portName);

class TransmitterLink {
 public:
  static constexpr int kReplyTimeoutMs = 700;
  // A block goes out this many times in all when its replies stay away, any
  // other request 5 times. A transmitter that asks for what it was just sent
  // more often in a row than that will never take it.
  static constexpr int kBlockSends = 10;
  static constexpr int kRequestSends = 5;
  static constexpr int kMaxPortNumber = 16;

  TransmitterLink(const LinkHost& host, MacTable& machines, AppSettings& settings);

  const LinkSession& session() const { return s_; }
  // An operation is under way: from the poller's start until its end. The
  // wait for a small direct transfer's 59 is not busy.
  bool Busy() const;

  // --- What the user interface calls ---

  // Sets timer 6; the last step of the main window's initialisation.
  void StartRequestPoller();
  // Records the request; the poller starts it within 300 ms.
  void RequestLinkOperation(int code);
  // Buttons 1001 (direct) and 1002 (storing in the box), the linked folder's
  // automatic send (direct) and the machine selection dialog.
  void RequestTransfer(bool storing);
  // A new choice in the machine selector clears it before requesting the
  // connection check, so that the next transfer goes direct.
  void SetStoreInBox(bool storing) { s_.storeInBox = storing; }
  // The configuration was reloaded: the port search starts at the first port.
  void ResetPortSearch() { s_.nextPortIndex = 0; }

  // --- What the host's message loop calls ---

  void OnRequestPollTick();
  void OnSupervisorTick();
  void OnReplyTimeout(ReplyTimerHandle handle);
  void OnCommEvent();
  // Main-window event 2: opens the progress dialog if the machine is online.
  void OnSendReadyEvent();
  // Main-window event 51: the operator cancelled in the progress dialog.
  void OnSendCancelEvent();

 private:
  MacRecord& currentMachine() { return machines_.currentMachine(); }
  int currentStation() { return currentMachine().masterStation; }
  void MarkStation(int status);
  // Every end of an operation: it is no longer running, and the host learns
  // how it ended.
  void EndOperation(LinkOutcome outcome, TextView shown);

  // The operator's boxes. Those raised while the frames of one read are
  // handled are shown once all of them have been, so that no reply waits
  // behind a box; a wait or a question inside a handler dispatches the
  // messages that come meanwhile as they come.
  void Tell(TextView text);
  void TellCaptioned(TextView caption, TextView text);
  void AfterFrames(std::function<void()> box);
  void Pump(int ms);
  bool Ask(TextView caption, TextView text);

  // Ports.
  int EnumeratePorts();
  bool IsCh341Port(int number);
  bool OpenPort(int number);
  void ClosePort();

  // Sending and the reply time-out.
  bool SendRequest(int station, int command, TextView payload);
  void ArmReplyTimer(int ms);
  void DisarmReplyTimer();

  // Receiving.
  void ReceiveFrame();
  // Handles every whole frame waiting, in order; the frames left from a port
  // that a handler closes are dropped with it.
  void HandleFrames();
  void DispatchReply(const LinkPacket& reply);
  void HandleMatchedReply(int code, std::string_view payload);
  void HandleTransmitterFrame(int code, std::string_view payload);
  void OnBusy(int ms);
  void OnRepeat();
  // The transmitter asked once more for what it was sent last; false when it
  // has asked too often and the operation has ended.
  bool AskedAgain();

  // Request poller and supervisor.
  void ArmRequestPoller();
  void ArmSupervisor();
  // Gives up looking for the transmitter and ends the operation.
  void StopConnecting(LinkOutcome outcome);
  // The supervisor is still looking for the transmitter.
  bool StillConnecting();
  void ConnectionStep();
  bool SendConnect();
  void OnConnected(std::string_view payload);
  void OnPacketCapacity(std::string_view payload);
  void StepAfterSubStation();
  void OnNewTransmitter();
  void OnStationAssigned();

  // Transfer.
  // Nothing when the transfer has started; otherwise how it ended, and the
  // status text that says so.
  std::optional<std::pair<LinkOutcome, TextView>> StartTransfer();
  void OnDownloadPrepared();
  void OnLineSettingsTaken();
  void OnDownloadStarted();
  void OnFirstBlockWanted(std::string_view payload);
  void OnBlockTaken(std::string_view payload);
  void SendBlock(int number);
  void OnEndOfDataTaken();
  void OnDownloadCancelled();
  void OnTransmitterCancelled(std::string_view payload);
  // The transmitter's 59 now says that this transfer's code has reached the
  // machine: a direct transfer of at most 5 blocks has sent its end of data.
  bool DeliveryAwaited();
  void OnDelivered();
  void EndProgressDialogIfVisible();

  // Management.
  void OnCodeDeleted();
  void OnDownloadKeyState(std::string_view payload);
  void OnStationMatchingAllowed();

  LinkHost host_;
  MacTable& machines_;
  AppSettings& settings_;
  LinkSession s_;
  // The boxes held back while the frames of a read are handled; none otherwise.
  std::vector<std::function<void()>>* afterFrames_ = nullptr;
};

}  // namespace tramsel
