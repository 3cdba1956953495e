#pragma once

// What the writing controller asks of its assistant: forget the previous
// writing, reload for the open one, reload the open file's suggestions after a
// save, and go. The controller owns one and tells it at those moments; the
// assistant itself (suggestion passes, drafts, prices) lives behind this.

#include <memory>

namespace quorvel {

class WritingAssistant {
 public:
  virtual ~WritingAssistant() = default;
  // Another writing is opening: the previous writing's state goes.
  virtual void reset() = 0;
  // A writing opened: suggestions, quote, prices and conversation reload.
  virtual void refresh() = 0;
  // A live save was stored: the open file's suggestions reload.
  virtual void refreshSuggestions() = 0;
  virtual void dispose() = 0;
};

// The assistant of a controller that has none to offer: every call does
// nothing, so the controller's own work goes on unchanged.
class IdleWritingAssistant final : public WritingAssistant {
 public:
  void reset() override {}
  void refresh() override {}
  void refreshSuggestions() override {}
  void dispose() override {}
};

}  // namespace quorvel
