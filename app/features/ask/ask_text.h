#pragma once

// The pure texts and choices of Ask: the scope that the scope button moves
// to next, the item the Ask page opens first, the meta line under an answer
// and the day groups of the thread rail. The scope keys (models/ask_scope.h)
// and the clipboard and Markdown forms of an answer (models/answer_text.h)
// live with the values, where the writing assistant reads them too.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

#include "models/answer_text.h"
#include "models/ask.h"
#include "models/ask_scope.h"

namespace quorvel {

// The cycle is the whole library, each folder of the options (with its
// subfolders) and, when `current` is one paper, that paper; the result is the
// entry after `current`, or the whole library when `current` is last or not
// in the cycle.
AskScope nextAskScope(const AskScope& current, const std::optional<ScopeOptions>& options);

// "new" without threads; else the id of the thread used last (the first
// listed of equal times).
QString initialAskItemId(const QList<ConversationSummary>& threads);

// "LABEL · CITED 3 · 2 CR"; a blank label is left out.
QString askAnswerMetaLine(qint64 citedPapers, qint64 credits, const QString& label);

// The rail's last row while the service lists more threads than are loaded.
QString askMoreThreadsLabel(bool loadingMore, bool loadMoreFailed);

struct AskThreadGroup {
  QString label;
  QList<ConversationSummary> threads;
};

// "PINNED" (only when a thread is pinned) and then one group per day label
// ("TODAY", "YESTERDAY", "7 MAR") in the order first seen, each newest first.
// Days are counted between local calendar dates in `zone`.
QList<AskThreadGroup> groupAskThreads(const QList<ConversationSummary>& threads,
                                      const QDateTime& now = QDateTime::currentDateTime(),
                                      const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace quorvel
