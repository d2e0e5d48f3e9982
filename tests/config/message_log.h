// The operator as the configuration tests see it: every message with its
// caption ("" for the application's own), in order.
#pragma once

#include <utility>
#include <vector>

#include "common/operator_ui.h"

namespace tramsel {

class MessageLog : public OperatorUi {
 public:
  using Message = std::pair<Text, Text>;  // caption, text

  void ShowMessage(TextView text) override { messages.emplace_back(u"", Text(text)); }
  void ShowCaptionedMessage(TextView caption, TextView text) override {
    messages.emplace_back(Text(caption), Text(text));
  }
  bool Ask(TextView, TextView) override { return true; }
  void SetStatusText(TextView) override {}

  std::vector<Message> messages;
};

}  // namespace tramsel
