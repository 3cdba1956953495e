#pragma once

// Dates written the one way this application writes them, whatever the
// system's language: English month abbreviations from a fixed table (the
// locale data of some systems write September as "Sept").

#include <QDate>
#include <QString>

namespace quorvel {

// "Jan" … "Dec" for 1 to 12; empty for any other number.
QString englishMonthAbbreviation(int month);
// "5 Mar 2026": the day without a leading zero, the month's abbreviation and
// the year; empty for an invalid date.
QString englishShortDate(const QDate& date);
// "5 Mar": the same without the year.
QString englishDayMonth(const QDate& date);

}  // namespace quorvel
