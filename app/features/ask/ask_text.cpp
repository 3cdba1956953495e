/*
 * Holds the decisions behind the Ask view's thread list and scope switch, together with some of
 * its texts. The functions keep no state: the caller passes in the current scope, the threads or
 * the time and gets a new value back. Thread grouping sorts first and then builds groups in one
 * pass, so the order of the groups follows from the order of the threads.
 */
#include "features/ask/ask_text.h"

#include <QStringList>

#include <algorithm>

namespace quorvel {

namespace {

const char* const kGroupMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

QString dayGroupLabel(const QDate& day, const QDate& today) {
  const qint64 days = day.daysTo(today);
  // Dates after today count as today, so a thread stamped slightly ahead does not open a group of
  // its own.
  if (days <= 0) return QStringLiteral("TODAY");
  if (days == 1) return QStringLiteral("YESTERDAY");
  return QString::number(day.day()) + QLatin1Char(' ') + QLatin1String(kGroupMonths[day.month() - 1]);
}

}  // namespace

// Steps through the default scope, then each folder, then the current paper if the scope is a
// single paper. That paper is in the cycle only while it is current, so stepping on from it does
// not lead back to it.
AskScope nextAskScope(const AskScope& current, const std::optional<ScopeOptions>& options) {
  QList<AskScope> cycle{AskScope()};
  if (options) {
    for (const ScopeFolderOption& folder : options->folders()) cycle << AskScope::folder(folder.id(), true);
  }
  if (current.kind() == QStringLiteral("paper") && current.fileIds().size() == 1) cycle << current;
  const qsizetype at = cycle.indexOf(current);
  // The last entry wraps round to the default scope; a scope not in the cycle, such as a folder no
  // longer offered, restarts there too.
  if (at < 0 || at == cycle.size() - 1) return cycle.first();
  return cycle[at + 1];
}

QString initialAskItemId(const QList<ConversationSummary>& threads) {
  if (threads.isEmpty()) return QStringLiteral("new");
  const ConversationSummary* latest = &threads.first();
  for (const ConversationSummary& thread : threads) {
    // The strict comparison keeps the earlier list entry when two threads have the same time.
    if (thread.sortTime() > latest->sortTime()) latest = &thread;
  }
  return latest->id();
}

QString askMoreThreadsLabel(bool loadingMore, bool loadMoreFailed) {
  return loadingMore      ? QStringLiteral("Loading more threads…")
         : loadMoreFailed ? QStringLiteral("Try loading more threads")
                          : QStringLiteral("More threads");
}

QString askAnswerMetaLine(qint64 citedPapers, qint64 credits, const QString& label) {
  QStringList pieces;
  const QString trimmed = label.trimmed();
  // A label of blanks alone adds no piece, so the line starts with the citations; "fast" with 3
  // papers and 2 credits gives "FAST · CITED 3 · 2 CR".
  if (!trimmed.isEmpty()) pieces << trimmed.toUpper();
  pieces << QStringLiteral("CITED ") + QString::number(citedPapers);
  pieces << QString::number(credits) + QStringLiteral(" CR");
  return pieces.join(QStringLiteral(" · "));
}

QList<AskThreadGroup> groupAskThreads(const QList<ConversationSummary>& threads, const QDateTime& now,
                                      const QTimeZone& zone) {
  // A summary reads its time from its record on every call: each thread's
  // time is read once here, not at every comparison of the sort.
  struct Dated {
    ConversationSummary thread;
    QDateTime when;
  };
  QList<Dated> pinned;
  QList<Dated> others;
  for (const ConversationSummary& thread : threads)
    (thread.pinned() ? pinned : others) << Dated{thread, thread.sortTime()};
  const auto newestFirst = [](const Dated& a, const Dated& b) { return a.when > b.when; };
  // Stable, so threads with equal times stay in the order they were given.
  std::stable_sort(pinned.begin(), pinned.end(), newestFirst);
  std::stable_sort(others.begin(), others.end(), newestFirst);

  QList<AskThreadGroup> groups;
  if (!pinned.isEmpty()) {
    AskThreadGroup group{QStringLiteral("PINNED"), {}};
    for (const Dated& dated : std::as_const(pinned)) group.threads << dated.thread;
    groups << group;
  }
  const QDate today = now.toTimeZone(zone).date();
  // The search for a day group starts after the pinned group, so pinned threads stay apart from
  // the days.
  const qsizetype firstDay = groups.size();
  for (const Dated& dated : std::as_const(others)) {
    const QString label = dayGroupLabel(dated.when.toTimeZone(zone).date(), today);
    auto group = std::find_if(groups.begin() + firstDay, groups.end(),
                              [&](const AskThreadGroup& g) { return g.label == label; });
    // The threads come newest first, so a new label is appended below the later days: TODAY,
    // YESTERDAY, then "3 MAR".
    if (group == groups.end()) {
      groups << AskThreadGroup{label, {dated.thread}};
    } else {
      group->threads << dated.thread;
    }
  }
  return groups;
}

}  // namespace quorvel
