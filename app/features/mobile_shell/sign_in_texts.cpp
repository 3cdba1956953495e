/*
 * Picks the words and display states of mobile sign-in and of the splash screen from the values
 * passed in. No state is kept between calls, so the same inputs give the same result on each
 * rebuild. signInStep chooses the step, and signInFailureTexts words a failure by comparing its
 * message with unreachableMessage(), so a caller has to pass that text on unchanged for the
 * connection wording to appear.
 */
#include "features/mobile_shell/sign_in_texts.h"

#include <QUrl>

#include "data/api_exception.h"

namespace quorvel {

SignInStep signInStep(bool handoffPending, const std::optional<QString>& message) {
  if (handoffPending) return SignInStep::waiting;
  // Presence decides, not content: an empty message still means error, and signInFailureTexts has
  // a fallback sentence for it.
  if (message) return SignInStep::error;
  return SignInStep::welcome;
}

QString mobilePlatformWord() { return QStringLiteral("LINUX"); }

QString mobileClientName(bool tablet) {
  return tablet ? QStringLiteral("Quorvel on Linux tablet") : QStringLiteral("Quorvel on Linux phone");
}

QStringList mobileSignInScopes() {
  return {QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("import"),
          QStringLiteral("account")};
}

SignInWelcomeTexts signInWelcomeTexts(bool tablet, const QString& keyStoreName) {
  SignInWelcomeTexts texts;
  texts.title = tablet ? QStringLiteral("Your whole workspace, on a tablet")
                       : QStringLiteral("Your library, in your pocket");
  // The name follows "kept in the", so it must read well there without an article of its own, as
  // "system keyring" does.
  texts.body = QStringLiteral("Sign in happens in your browser. This ") +
               (tablet ? QStringLiteral("tablet") : QStringLiteral("phone")) +
               QStringLiteral(" gets its own key, kept in the ") + keyStoreName +
               QStringLiteral(", which you can revoke any time.");
  texts.expiry = QStringLiteral("Device access expires. Approve again in your browser to reconnect.");
  if (tablet) {
    texts.lines = {QStringLiteral("Every project and screen, same as the web"),
                   QStringLiteral("Save papers from any app’s share sheet"),
                   QStringLiteral("Read and annotate offline")};
  } else {
    texts.lines = {QStringLiteral("Read every paper in your projects"),
                   QStringLiteral("Search down to the full text"),
                   QStringLiteral("Highlight, annotate and comment")};
  }
  return texts;
}

QString spokenMatchCode(const QString& code) {
  QStringList characters;
  for (qsizetype at = 0; at < code.size();) {
    // A surrogate pair takes two UTF-16 units and is kept together; splitting it would leave two
    // invalid halves. The bounds test gives a high surrogate at the very end a width of 1, so the
    // index never passes the end. "A" plus an emoji has size 3 and yields two entries.
    const qsizetype width = code.at(at).isHighSurrogate() && at + 1 < code.size() ? 2 : 1;
    characters.append(code.mid(at, width));
    at += width;
  }
  return QStringLiteral("Match code ") + characters.join(QLatin1Char(' '));
}

SignInFailureTexts signInFailureTexts(const std::optional<QString>& message, const QString& apiBaseUrl) {
  // Strict parsing rejects a malformed address instead of repairing it, and the host is then
  // empty.
  const QString host = QUrl(apiBaseUrl, QUrl::StrictMode).host();
  // From here on, a missing message and an empty one are treated alike.
  const QString said = message.value_or(QString());
  SignInFailureTexts texts;
  if (said == unreachableMessage()) {
    texts.title = QStringLiteral("Couldn’t reach Quorvel");
    texts.text = QStringLiteral(
        "The sign-in service didn’t answer. Check your connection and try again — nothing was saved on this "
        "device.");
    // Joining a list puts the separator only between parts that exist, so a missing host leaves no
    // trailing dot.
    QStringList footer;
    if (!said.isEmpty()) footer.append(said);
    if (!host.isEmpty()) footer.append(host);
    texts.footer = footer.join(QStringLiteral(" · "));
    return texts;
  }
  // The controller's own words (an expired approval, a refusal) are the
  // text; the footer names only the service.
  texts.title = QStringLiteral("Sign-in didn’t finish");
  texts.text = said.isEmpty() ? QStringLiteral("Start the connection again.") : said;
  texts.footer = host;
  return texts;
}

SplashStatus splashStatus(const std::optional<QString>& errorTitle, std::optional<double> progress) {
  if (errorTitle) return SplashStatus::recovery;
  // Tests whether progress has a value, not whether it is above zero, so a bar at 0.0 is still
  // determinate.
  return progress ? SplashStatus::determinate : SplashStatus::indeterminate;
}

QString splashVersionLine(const QString& version) {
  if (version.isEmpty()) return mobilePlatformWord();
  return QStringLiteral("VERSION ") + version + QStringLiteral(" · ") + mobilePlatformWord();
}

}  // namespace quorvel
