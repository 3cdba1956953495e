#pragma once

// The short texts of the Ask and comparison views: times of rail rows and
// thread headers, counted nouns, where a passage lies, match scores and the
// facts of a thread that its record carries. Pure functions; the time labels
// read the current time when they are called (the overloads that take `now`
// and a zone are for tests).

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

#include "models/ask.h"

namespace quorvel {

// Where a moment lies from now, counted in local calendar days, so a day of
// 23 or 25 hours across a daylight-saving change is still one day. Future
// dates count as today.
enum class AskDay { today, yesterday, thisWeek, older };
AskDay askDayOf(const QDateTime& time, const QDateTime& now, const QTimeZone& zone);

// "09:05", local, 24-hour.
QString clockLabel(const QDateTime& time, const QTimeZone& zone = QTimeZone::systemTimeZone());
// A rail row's time: the clock time today and yesterday, "Tue" this week,
// "3 Mar" before; empty without a time.
QString railTime(const std::optional<QDateTime>& time, const QDateTime& now = QDateTime::currentDateTime(),
                 const QTimeZone& zone = QTimeZone::systemTimeZone());
// "today", "yesterday", "Tuesday" or "3 Mar", for use in a
// sentence; empty without a time.
QString dayWord(const std::optional<QDateTime>& time, const QDateTime& now = QDateTime::currentDateTime(),
                const QTimeZone& zone = QTimeZone::systemTimeZone());
// "TODAY 09:05", "TUE 14:30", "3 MAR 08:00"; empty without a time.
QString startedLabel(const std::optional<QDateTime>& time,
                     const QDateTime& now = QDateTime::currentDateTime(),
                     const QTimeZone& zone = QTimeZone::systemTimeZone());

// "1 paper", "0 papers", "3 PAPERS" with the plural form given.
QString plural(qint64 count, const QString& singular,
               const std::optional<QString>& pluralForm = std::nullopt);

// "§3.2 Results" (short: "§3.2"); an unnumbered heading as it is (short: its
// first three words); none for no heading.
std::optional<QString> askSectionLabel(const std::optional<QString>& heading, bool isShort = false);
// "PAGE 4 · §3 METHODS", "PAGE UNKNOWN", "ABSTRACT".
QString locusLong(const AskLocus& locus);
// "p. 4 · §3", "p. ?", "abstract".
QString locusShort(const AskLocus& locus);
// "0.87"; "—" without a score.
QString formatScore(const std::optional<double>& score);

namespace ConversationFacts {
// True unless the record says "is_mine": false.
bool isMine(const Conversation& thread);
std::optional<QDateTime> createdAt(const Conversation& thread);
// The record's count when it has one, else the questions held.
qint64 questionCount(const Conversation& thread);
std::optional<QString> authorName(const Conversation& thread);
}  // namespace ConversationFacts

namespace QuestionFacts {
// The "created_at" of the question's entry in the thread's record.
std::optional<QDateTime> createdAtIn(const AskQuestion& question, const Conversation& thread);
}  // namespace QuestionFacts

namespace AnswerFacts {
// True unless the record says "grounded": false.
bool grounded(const Answer& answer);
}  // namespace AnswerFacts

}  // namespace quorvel
