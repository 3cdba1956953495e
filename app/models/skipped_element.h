#pragma once

// Elements a list reader leaves out (a note without an id, say) are reported,
// so the loss is on record instead of silent. The models layer keeps no log of
// its own: the application installs a reporter that writes to its error log.
// Reports name the list, the element's place and the reason, never the
// element's content.

#include <QString>

#include <functional>

namespace quorvel {

struct SkippedElement {
  QString list;     // what the list holds, for example "project notes"
  qsizetype index;  // the element's place in the list answered; -1 for the whole answer
  QString reason;   // why it was left out
};
using SkippedElementReporter = std::function<void(const SkippedElement& skipped)>;

// Installs the reporter (an empty one drops the reports); safe from any thread.
void setSkippedElementReporter(SkippedElementReporter reporter);
// Hands one report to the installed reporter, if any.
void reportSkippedElement(const SkippedElement& skipped);

}  // namespace quorvel
