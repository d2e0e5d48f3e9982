#include "app/linked_folder.h"

namespace tramsel {

namespace {

// The base name and the extension, split at the last ".".
std::pair<TextView, TextView> SplitAtLastDot(TextView name) {
  const size_t dot = name.rfind(u'.');
  if (dot == TextView::npos) return {TextView(), name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool IsLinkedFileName(TextView name) {
  const TextView extension = SplitAtLastDot(name).second;
  return extension.size() >= 2 && extension[0] == u'3' && (extension[1] == u'b' || extension[1] == u'B');
}

Text LinkedFilePath(TextView monitorDir, TextView name) {
  Text path(monitorDir);
  if (path.empty() || path.back() != u'\\') path += u'\\';
  path += SplitAtLastDot(name).first;
  path += u".3b";
  return path;
}

bool SettledWrite::Ready(int64_t nowMs, const LinkedFileState& state) {
  if (!started_ || state != last_) {
    if (!started_) firstMs_ = nowMs;
    started_ = true;
    unchangedSinceMs_ = nowMs;
    last_ = state;
  }
  if (!state.exists || nowMs - firstMs_ >= kLimitMs) return true;
  return state.closed && nowMs - unchangedSinceMs_ >= kStableMs;
}

}  // namespace tramsel
