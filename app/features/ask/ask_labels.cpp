/*
 * Turns times, counts, headings, passage loci and scores into short display strings, and reads
 * single facts from raw records. The three time labels share one path: a missing time gives an
 * empty string, askDayOf picks the case, and the case is printed as a clock time, a word, a
 * weekday or a day and month. Both locus functions build on askSectionLabel and differ in wording
 * and letter case. The fact readers wrap the raw record in its wire view on each call and keep no
 * state between calls.
 */
#include "features/ask/ask_labels.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

#include "models/value_reading.h"
#include "models/wire/ask_wire.h"

namespace quorvel {

namespace {

// Fixed English names, so the labels do not follow the system locale.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kShortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kLongDays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

// QDate counts months from 1, hence the index less one: 3 March reads entry 2 and gives "3 Mar".
QString dayMonth(const QDate& day) {
  return QString::number(day.day()) + QLatin1Char(' ') + QLatin1String(kMonths[day.month() - 1]);
}

}  // namespace

AskDay askDayOf(const QDateTime& time, const QDateTime& now, const QTimeZone& zone) {
  // Whole calendar days between the two local dates: the count does not see
  // the length of the days between them.
  const qint64 days = time.toTimeZone(zone).date().daysTo(now.toTimeZone(zone).date());
  // A later date gives a negative count, so tomorrow (-1) lands here together with today.
  if (days <= 0) return AskDay::today;
  if (days == 1) return AskDay::yesterday;
  // Six days is the limit because a weekday name has to point to one day: on Friday 8 May, Friday
  // 1 May is seven days back and would read "Fri", the same as today.
  if (days <= 6) return AskDay::thisWeek;
  return AskDay::older;
}

QString clockLabel(const QDateTime& time, const QTimeZone& zone) {
  return time.toTimeZone(zone).time().toString(QStringLiteral("HH:mm"));
}

QString railTime(const std::optional<QDateTime>& time, const QDateTime& now, const QTimeZone& zone) {
  if (!time) return {};
  // Taken in the same zone that askDayOf counts in, so the weekday or date printed belongs to the
  // day that was classified.
  const QDate day = time->toTimeZone(zone).date();
  switch (askDayOf(*time, now, zone)) {
    case AskDay::today:
    case AskDay::yesterday:
      return clockLabel(*time, zone);
    case AskDay::thisWeek:
      return QLatin1String(kShortDays[day.dayOfWeek() - 1]);
    case AskDay::older:
      break;
  }
  return dayMonth(day);
}

QString dayWord(const std::optional<QDateTime>& time, const QDateTime& now, const QTimeZone& zone) {
  if (!time) return {};
  const QDate day = time->toTimeZone(zone).date();
  switch (askDayOf(*time, now, zone)) {
    case AskDay::today:
      return QStringLiteral("today");
    case AskDay::yesterday:
      return QStringLiteral("yesterday");
    case AskDay::thisWeek:
      return QLatin1String(kLongDays[day.dayOfWeek() - 1]);
    case AskDay::older:
      break;
  }
  return dayMonth(day);
}

QString startedLabel(const std::optional<QDateTime>& time, const QDateTime& now, const QTimeZone& zone) {
  if (!time) return {};
  const QDate day = time->toTimeZone(zone).date();
  QString part;
  switch (askDayOf(*time, now, zone)) {
    case AskDay::today:
      part = QStringLiteral("Today");
      break;
    case AskDay::yesterday:
      part = QStringLiteral("Yesterday");
      break;
    case AskDay::thisWeek:
      part = QLatin1String(kShortDays[day.dayOfWeek() - 1]);
      break;
    case AskDay::older:
      part = dayMonth(day);
      break;
  }
  // Upper-casing comes last, so the mixed-case name tables serve here too: "Tue 14:30" becomes
  // "TUE 14:30".
  return (part + QLatin1Char(' ') + clockLabel(*time, zone)).toUpper();
}

QString plural(qint64 count, const QString& singular, const std::optional<QString>& pluralForm) {
  // Exactly 1 takes the singular; 0 and negative counts take the plural. Without a given form a
  // small "s" is added, so a noun in capitals or with an irregular plural needs its own form.
  const QString word = count == 1 ? singular : pluralForm.value_or(singular + QLatin1Char('s'));
  return QString::number(count) + QLatin1Char(' ') + word;
}

std::optional<QString> askSectionLabel(const std::optional<QString>& heading, bool isShort) {
  if (!heading || heading->isEmpty()) return std::nullopt;
  // Group 1 is the dotted number and group 2 the title; a dot closing the number is dropped. The
  // blank after the number is required, so "3D imaging" stays an unnumbered heading. The dot
  // option lets a title with a line break match to its end.
  static const QRegularExpression numbered(QStringLiteral(R"(^(\d+(?:\.\d+)*)\.?\s+(.*)$)"),
                                           QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = numbered.match(*heading);
  if (!match.hasMatch()) {
    if (!isShort) return *heading;
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    return heading->split(blanks, Qt::SkipEmptyParts).mid(0, 3).join(QLatin1Char(' '));
  }
  if (isShort) return QStringLiteral("§") + match.captured(1);
  return QStringLiteral("§") + match.captured(1) + QLatin1Char(' ') + match.captured(2);
}

QString locusLong(const AskLocus& locus) {
  // The abstract flag wins: page and section are ignored even when they are set.
  if (locus.isAbstract) return QStringLiteral("ABSTRACT");
  QStringList parts{locus.page ? QStringLiteral("PAGE ") + QString::number(*locus.page)
                               : QStringLiteral("PAGE UNKNOWN")};
  if (const auto section = askSectionLabel(locus.section)) parts << *section;
  return parts.join(QStringLiteral(" · ")).toUpper();
}

QString locusShort(const AskLocus& locus) {
  if (locus.isAbstract) return QStringLiteral("abstract");
  QStringList parts{locus.page ? QStringLiteral("p. ") + QString::number(*locus.page)
                               : QStringLiteral("p. ?")};
  if (const auto section = askSectionLabel(locus.section, true)) parts << *section;
  return parts.join(QStringLiteral(" · "));
}

QString formatScore(const std::optional<double>& score) {
  if (!score) return QStringLiteral("—");
  return QString::number(*score, 'f', 2);
}

namespace ConversationFacts {

bool isMine(const Conversation& thread) { return unlessFalse(ConversationWire(thread.raw()).isMine()); }

std::optional<QDateTime> createdAt(const Conversation& thread) {
  return timeOf(ConversationWire(thread.raw()).createdAt());
}

qint64 questionCount(const Conversation& thread) {
  // A NaN or infinite count has no integer value to cast to, so it falls through to the questions
  // held. A fraction is cut, not rounded: 7.9 gives 7.
  if (const auto count = ConversationWire(thread.raw()).questionCount(); count && std::isfinite(*count)) {
    return static_cast<qint64>(std::trunc(*count));
  }
  return thread.questions().size();
}

std::optional<QString> authorName(const Conversation& thread) {
  return ConversationWire(thread.raw()).authorName();
}

}  // namespace ConversationFacts

namespace QuestionFacts {

std::optional<QDateTime> createdAtIn(const AskQuestion& question, const Conversation& thread) {
  const auto entries = ConversationWire(thread.raw()).questions();
  if (!entries) return std::nullopt;
  for (const QuestionWire& entry : *entries) {
    // The first entry with this id decides, even if it carries no time; the search does not go on
    // to a later one.
    if (entry.id() == question.id()) return timeOf(entry.createdAt());
  }
  return std::nullopt;
}

}  // namespace QuestionFacts

namespace AnswerFacts {

bool grounded(const Answer& answer) { return unlessFalse(AnswerWire(answer.raw()).grounded()); }

}  // namespace AnswerFacts

}  // namespace quorvel
