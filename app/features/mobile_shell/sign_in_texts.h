#pragma once

// What the phone and tablet sign-in and splash screens say, decided apart
// from their views: the step follows the application controller on every
// rebuild (a pending hand-off waits, a kept failure shows, else the welcome),
// and only a failure to reach the service reads "Couldn’t reach Quorvel";
// any other failure is named as the controller recorded it.

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

enum class SignInStep { welcome, waiting, error };

SignInStep signInStep(bool handoffPending, const std::optional<QString>& message);

// The name the service shows for this device: "Quorvel on Linux phone" or
// "Quorvel on Linux tablet".
QString mobileClientName(bool tablet);
// The platform word of the phone and tablet form: "LINUX".
QString mobilePlatformWord();
// The scopes the phone and tablet ask for, in order (no integrations).
QStringList mobileSignInScopes();

struct SignInWelcomeTexts {
  QString title;
  QString body;
  QString expiry;
  QStringList lines;
};
// `keyStoreName` is the platform's secure storage as it reads after "kept in
// the".
SignInWelcomeTexts signInWelcomeTexts(bool tablet, const QString& keyStoreName);

// The code as a screen reader says it: "Match code " and its characters
// (code points) one by one, separated by single spaces.
QString spokenMatchCode(const QString& code);

struct SignInFailureTexts {
  QString title;
  QString text;
  // The small line at the bottom; empty when there is nothing to add.
  QString footer;
};
// `apiBaseUrl` gives the host of the footer (nothing when it does not parse).
SignInFailureTexts signInFailureTexts(const std::optional<QString>& message, const QString& apiBaseUrl);

// The splash's status element.
enum class SplashStatus { recovery, indeterminate, determinate };
SplashStatus splashStatus(const std::optional<QString>& errorTitle, std::optional<double> progress);
// "VERSION 1.4+12 · LINUX", or "LINUX" while the version is unknown.
QString splashVersionLine(const QString& version);

}  // namespace quorvel
