// Replies to the transmitter management commands: each ends its operation.
#include "link/transmitter_link.h"

namespace tramsel {

void TransmitterLink::OnCodeDeleted() {
  constexpr TextView kDeleted = u"消息:\r\n文件删除成功!";
  ClosePort();
  EndOperation(LinkOutcome::Success, kDeleted);
  Tell(kDeleted);
}

// Reports the state the transmitter answers with, not the one asked for; a
// state other than the one asked for is a refusal.
void TransmitterLink::OnDownloadKeyState(std::string_view payload) {
  const bool enabled = ReadDecimal(payload) != 0;
  const TextView state = enabled ? u"消息:\r\n下载键为启用状态!" : u"消息:\r\n下载键为禁用状态!";
  ClosePort();
  EndOperation(enabled == (s_.currentOperation == EnableDownloadKey) ? LinkOutcome::Success : LinkOutcome::Refused,
               state);
  Tell(state);
}

void TransmitterLink::OnStationMatchingAllowed() {
  constexpr TextView kAllowed = u"消息:\r\n设置成功!";
  ClosePort();
  EndOperation(LinkOutcome::Success, kAllowed);
  Tell(kAllowed);
}

}  // namespace tramsel
