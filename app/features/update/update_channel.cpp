/*
 * Turns the raw bytes of an update channel into checked releases, and holds the Ed25519 helpers
 * that verify those bytes beforehand. parseChannel() does not look at the signature, so its caller
 * has to run signatureMatches() on the same bytes first. Parsing checks the root object, passes
 * each entry through releaseFrom() and then compares neighbouring builds. The first rule that does
 * not hold throws, so a partly checked channel is never returned.
 */
#include "features/update/update_channel.h"

#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

#include "models/json.h"
#include "models/outside_json.h"
#include "models/wire/update_wire.h"

namespace quorvel::update {

namespace {

// The captures are major, minor, patch and build. Leading zeros are out and the build starts at 1,
// so "1.4.0+9" matches while "1.01.0+3" and "1.0.0+0" do not.
const QRegularExpression kVersion(
    QStringLiteral(R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)\+([1-9]\d*)$)"));
const QRegularExpression kInstaller(QStringLiteral(R"(^quorvel-\d+\.\d+\.\d+\.\d+-windows-x64-setup\.exe$)"));
const QRegularExpression kDigest(QStringLiteral("^[0-9a-f]{64}$"));
// 88 digits are 44 bytes: the 12-byte header below and the 32-byte key.
const QRegularExpression kKeyHex(QStringLiteral("^[0-9a-f]{88}$"));

// The fixed start of every Ed25519 SubjectPublicKeyInfo (RFC 8410).
const QByteArray kSpkiHeader = QByteArray::fromHex("302a300506032b6570032100");

UpdateRelease releaseFrom(const UpdateReleaseWire& entry, const QUrl& base) {
  const auto version = entry.version();
  const auto windowsVersion = entry.windowsVersion();
  const auto url = entry.url();
  const auto sha = entry.sha256();
  const auto size = entry.size();
  if (!version || !windowsVersion || !url || !sha || !size) throw UpdateRefused(unexpectedRelease);
  const auto match = kVersion.match(*version);
  if (!match.hasMatch()) throw UpdateRefused(unexpectedRelease);
  // The pattern sets no limit on the number of digits, so a build too long for 64 bits has to be
  // caught by `ok`.
  bool ok = false;
  const qint64 build = match.captured(4).toLongLong(&ok);
  if (!ok || build > maximumBuild) throw UpdateRefused(unexpectedRelease);
  const QString fourNumbers =
      QStringList{match.captured(1), match.captured(2), match.captured(3), match.captured(4)}.join(u'.');
  if (*windowsVersion != fourNumbers) throw UpdateRefused(unexpectedRelease);
  const QUrl address(*url, QUrl::StrictMode);
  const QString baseText = base.toString();
  // The prefix is compared as text and what remains must be the bare file name, so a sub-folder or
  // another host is refused even when the name itself fits.
  if (!address.isValid() || !url->startsWith(baseText)) throw UpdateRefused(unexpectedRelease);
  const QString rest = url->mid(baseText.size());
  if (!kInstaller.match(rest).hasMatch() ||
      rest != QStringLiteral("quorvel-%1-windows-x64-setup.exe").arg(*windowsVersion)) {
    throw UpdateRefused(unexpectedRelease);
  }
  if (!kDigest.match(*sha).hasMatch()) throw UpdateRefused(unexpectedRelease);
  if (*size < 1 || *size > maximumInstallerSize) throw UpdateRefused(unexpectedRelease);
  return UpdateRelease{*version, build, address, *sha, *size};
}

}  // namespace

std::optional<QByteArray> ed25519KeyFromSpkiHex(const QString& hex) {
  const QString lower = hex.toLower();
  if (!kKeyHex.match(lower).hasMatch()) return std::nullopt;
  const QByteArray der = QByteArray::fromHex(lower.toLatin1());
  if (!der.startsWith(kSpkiHeader)) return std::nullopt;
  return der.mid(kSpkiHeader.size());
}

bool signatureMatches(const QByteArray& bytes, const QByteArray& signature, const QByteArray& rawKey) {
  // OpenSSL is given 32 as a fixed key length below, so a shorter key would be read past its end.
  if (signature.size() != signatureSize || rawKey.size() != 32) return false;
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(rawKey.constData()), 32),
      &EVP_PKEY_free);
  if (!key) return false;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 has its hash built in, so the digest type stays null.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  // Only 1 is a match; a plain truth test would take a negative error code for one.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                          static_cast<size_t>(signature.size()),
                          reinterpret_cast<const unsigned char*>(bytes.constData()),
                          static_cast<size_t>(bytes.size())) == 1;
}

// "/windows/channel.json" becomes "/windows/"; the final slash stays, and releaseFrom() needs it
// for its prefix test.
QUrl releaseBaseOf(const QUrl& channel) { return channel.resolved(QUrl(QStringLiteral("."))); }

UpdateChannel parseChannel(const QByteArray& bytes, const QUrl& releaseBase) {
  // Signed, and still read as any text from outside is: text nested too deep
  // is refused while it is parsed, never left to the stack.
  std::optional<Json> parsed = tryParseOutsideJson(bytes);
  if (!parsed) throw UpdateRefused(unreadable);
  if (!parsed->is_object()) throw UpdateRefused(notWindows);
  const UpdateChannelWire root(shareJson(std::move(*parsed)));
  const std::optional<double> schema = root.schema();
  const std::optional<qint64> sequence = root.sequence();
  const std::optional<QList<UpdateReleaseWire>> releases = root.releases();
  // An absent schema is an empty optional, which never equals 1.0, so it needs no test of its own.
  if (schema != 1.0 || root.channel() != QStringLiteral("windows") || !sequence || *sequence < 1 ||
      !releases || releases->isEmpty() || releases->size() > 4) {
    throw UpdateRefused(notWindows);
  }

  UpdateChannel out;
  out.sequence = *sequence;
  for (const UpdateReleaseWire& entry : *releases) out.releases.append(releaseFrom(entry, releaseBase));
  // Builds must fall strictly, so two equal ones are refused too; WindowsUpdater::check() relies
  // on this when it takes the first release as the newest.
  for (qsizetype i = 1; i < out.releases.size(); ++i) {
    if (out.releases[i].build >= out.releases[i - 1].build) throw UpdateRefused(outOfOrder);
  }
  return out;
}

std::optional<qint64> buildOf(const QString& version) {
  const auto match = kVersion.match(version);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 build = match.captured(4).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return build;
}

}  // namespace quorvel::update
