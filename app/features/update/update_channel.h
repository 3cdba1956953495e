#pragma once

// The signed update channel: its signature is checked with the key that ships
// with the application before a byte of it is parsed, and only then are its
// releases read, each held to strict rules (a version pattern, an installer in
// the channel's own folder with the one allowed name, a digest and a capped
// size). Every refusal carries the message the user sees.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace quorvel {

// A refused update step; its text is the user's.
class UpdateRefused : public std::runtime_error {
 public:
  explicit UpdateRefused(const QString& message) : std::runtime_error(message.toStdString()) {}
  [[nodiscard]] QString message() const { return QString::fromStdString(what()); }
};

struct UpdateRelease {
  // MAJOR.MINOR.PATCH+BUILD.
  QString version;
  qint64 build = 0;
  QUrl url;
  // 64 lower-case hexadecimal digits.
  QString sha256;
  qint64 size = 0;
};

struct UpdateChannel {
  qint64 sequence = 0;
  // Newest first.
  QList<UpdateRelease> releases;
};

namespace update {

inline constexpr qint64 channelLimit = 262'144;
inline constexpr qint64 signatureSize = 64;
inline constexpr qint64 maximumInstallerSize = 1'073'741'824;
inline constexpr qint64 maximumBuild = 65'535;

inline const QString notSigned = QStringLiteral("The update channel is not signed by Quorvel.");
inline const QString unreadable = QStringLiteral("The update channel is unreadable.");
inline const QString notWindows = QStringLiteral("The update channel is not a Windows channel.");
inline const QString outOfOrder = QStringLiteral("The update channel is out of order.");
inline const QString unexpectedRelease = QStringLiteral("The update channel has an unexpected release.");
inline const QString wentBack = QStringLiteral("The update channel went back to an older state.");

// The 32 raw key bytes of a DER SubjectPublicKeyInfo of an Ed25519 key given
// as 88 hexadecimal digits; none for anything else.
std::optional<QByteArray> ed25519KeyFromSpkiHex(const QString& hex);

// Whether `signature` (exactly 64 bytes) is the Ed25519 signature of `bytes`
// under the raw 32-byte key.
bool signatureMatches(const QByteArray& bytes, const QByteArray& signature, const QByteArray& rawKey);

// The channel's folder: its address resolved against ".".
QUrl releaseBaseOf(const QUrl& channel);

// Parses signed channel bytes; throws UpdateRefused.
UpdateChannel parseChannel(const QByteArray& bytes, const QUrl& releaseBase);

// The build of a running version of the release pattern, or none.
std::optional<qint64> buildOf(const QString& version);

}  // namespace update

}  // namespace quorvel
