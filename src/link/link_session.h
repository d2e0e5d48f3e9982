// The state of the link: one instance, owned by the main window through its
// TransmitterLink, read by the progress dialog.
#pragma once

#include <vector>

#include "common/text.h"
#include "link/link_packet.h"
#include "link/link_timers.h"

namespace tramsel {

// What the link is doing. It decides what a frame the transmitter sends of
// its own accord means, and whether the link is busy.
enum class LinkPhase {
  Idle,         // no operation; also after every end (completion, cancel, refusal, failure, final time-out)
  Connecting,   // from the poller's start of an operation until the connect reply
  Commanding,   // connected: a connection check or a management command runs
  Transferring, // connected: a file transfer runs, up to the reply to its end of data
  // A direct transfer of at most 5 blocks is complete and the port stays open
  // for the transmitter's 59 or 55. Not busy: a new operation ends the wait.
  AwaitingDelivery,
};

struct LinkSession {
  // Supervision.
  int pendingRequest = 0;          // LinkRequest recorded by the user interface, not yet started
  bool requestPollerLost = false;  // the poller's timer could not be set
  int currentOperation = 0;        // LinkRequest being carried out; 0 when idle; outlives some operations
  LinkPhase phase = LinkPhase::Idle;
  bool superviseActive = true;
  int connectCountdown = -1;  // supervisor ticks left before asking whether to go on
  bool newDevicePrompted = false;
  bool assigningStation = false;

  // Port candidates. The default port itself is the _Defaultport setting.
  std::vector<Text> portList;
  int nextPortIndex = 0;
  int triedPort = 0;

  // The outstanding request and its time-out.
  int pendingCommand = 0;  // 0 when no reply is awaited
  int lastStation = 0;
  int lastCommand = 0;
  Text lastPayload;
  int retryCount = 0;
  // Times in a row the transmitter has asked for what it was sent last: the
  // block it names again, or a repeat request (22).
  int asksInARow = 0;
  ReplyTimerHandle replyTimer = 0;  // 0 when disarmed

  ReplyFrameReader rxBuffer;

  // Transfer.
  bool storeInBox = false;
  int requestedBlock = 0;  // counted from 1; 0 before the first request
};

}  // namespace tramsel
