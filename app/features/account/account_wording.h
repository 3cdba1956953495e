#pragma once

// The sentences the account screens share about signing in, linked accounts,
// browser sessions and dates, so the profile and the security cards say the
// same thing the same way. Pure functions.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// "", "Google", "Google and GitHub", "Google, GitHub and Apple".
QString joinNames(const QList<QString>& names);
// "Google", "GitHub", "Microsoft", "Apple"; "that account" for any other key.
QString providerName(const QString& key);
// "Password, linked Google and GitHub sign-ins, and two-factor sign-in are
// managed under Sign-in & security." A provider key that is none of the four
// is shown as the key itself.
QString signInSummary(bool hasPassword, const QList<QString>& providerKeys, bool twoFactorOn);
// "SINGLE SIGN-ON ONLY" or "PASSWORD + 2 LINKED ACCOUNTS".
QString credentialSummary(bool hasPassword, qint64 linkedCount);
// "No browsers are signed in to this account." or "2 browsers are signed in to
// this account."
QString browserSessionsLine(qint64 otherBrowsers);
// "5 Mar 2026" and "5 March 2026" in English; empty without a time.
QString accountShortDate(const std::optional<QDateTime>& time);
QString accountLongDate(const std::optional<QDateTime>& time);

}  // namespace quorvel
