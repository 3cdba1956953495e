#include "features/update/update_channel.h"

#include <QRegularExpression>

#include <openssl/evp.h>

#include <cstdint>
#include <memory>

#include "models/json.h"

namespace quorvel::update {

namespace {

const QRegularExpression kVersion(
    QStringLiteral(R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)\+([1-9]\d*)$)"));
const QRegularExpression kInstaller(QStringLiteral(R"(^quorvel-\d+\.\d+\.\d+\.\d+-windows-x64-setup\.exe$)"));
const QRegularExpression kDigest(QStringLiteral("^[0-9a-f]{64}$"));
const QRegularExpression kKeyHex(QStringLiteral("^[0-9a-f]{88}$"));

// The fixed start of every Ed25519 SubjectPublicKeyInfo (RFC 8410).
const QByteArray kSpkiHeader = QByteArray::fromHex("302a300506032b6570032100");

bool isInteger(const Json& value) { return value.is_number_integer() || value.is_number_unsigned(); }

std::optional<QString> textAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get<std::string>());
}

UpdateRelease releaseFrom(const Json& entry, const QUrl& base) {
  if (!entry.is_object()) throw UpdateRefused(unexpectedRelease);
  const auto version = textAt(entry, "version");
  const auto windowsVersion = textAt(entry, "windows_version");
  const auto url = textAt(entry, "url");
  const auto sha = textAt(entry, "sha256");
  const auto size = entry.find("size");
  if (!version || !windowsVersion || !url || !sha || size == entry.end() || !isInteger(*size)) {
    throw UpdateRefused(unexpectedRelease);
  }
  const auto match = kVersion.match(*version);
  if (!match.hasMatch()) throw UpdateRefused(unexpectedRelease);
  bool ok = false;
  const qint64 build = match.captured(4).toLongLong(&ok);
  if (!ok || build > maximumBuild) throw UpdateRefused(unexpectedRelease);
  const QString fourNumbers =
      QStringList{match.captured(1), match.captured(2), match.captured(3), match.captured(4)}.join(u'.');
  if (*windowsVersion != fourNumbers) throw UpdateRefused(unexpectedRelease);
  const QUrl address(*url, QUrl::StrictMode);
  const QString baseText = base.toString();
  if (!address.isValid() || !url->startsWith(baseText)) throw UpdateRefused(unexpectedRelease);
  const QString rest = url->mid(baseText.size());
  if (!kInstaller.match(rest).hasMatch() ||
      rest != QStringLiteral("quorvel-%1-windows-x64-setup.exe").arg(*windowsVersion)) {
    throw UpdateRefused(unexpectedRelease);
  }
  if (!kDigest.match(*sha).hasMatch()) throw UpdateRefused(unexpectedRelease);
  if (size->is_number_unsigned() &&
      size->get<std::uint64_t>() > static_cast<std::uint64_t>(maximumInstallerSize)) {
    throw UpdateRefused(unexpectedRelease);
  }
  const qint64 bytes = size->get<std::int64_t>();
  if (bytes < 1 || bytes > maximumInstallerSize) throw UpdateRefused(unexpectedRelease);
  return UpdateRelease{*version, build, address, *sha, bytes};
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
  if (signature.size() != signatureSize || rawKey.size() != 32) return false;
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(rawKey.constData()), 32),
      &EVP_PKEY_free);
  if (!key) return false;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                          static_cast<size_t>(signature.size()),
                          reinterpret_cast<const unsigned char*>(bytes.constData()),
                          static_cast<size_t>(bytes.size())) == 1;
}

QUrl releaseBaseOf(const QUrl& channel) { return channel.resolved(QUrl(QStringLiteral("."))); }

UpdateChannel parseChannel(const QByteArray& bytes, const QUrl& releaseBase) {
  const Json root = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (root.is_discarded()) throw UpdateRefused(unreadable);
  if (!root.is_object()) throw UpdateRefused(notWindows);
  const auto schema = root.find("schema");
  const auto channel = root.find("channel");
  const auto sequence = root.find("sequence");
  const auto releases = root.find("releases");
  const bool schemaOne = schema != root.end() && schema->is_number() && schema->get<double>() == 1.0;
  const bool windows =
      channel != root.end() && channel->is_string() && channel->get<std::string>() == "windows";
  const bool sequenceOk =
      sequence != root.end() && sequence->is_number_integer() && sequence->get<std::int64_t>() >= 1;
  const bool sequenceBig = sequence != root.end() && sequence->is_number_unsigned();
  const bool releasesOk =
      releases != root.end() && releases->is_array() && !releases->empty() && releases->size() <= 4;
  if (!schemaOne || !windows || !(sequenceOk || sequenceBig) || !releasesOk) throw UpdateRefused(notWindows);
  if (sequenceBig && sequence->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    throw UpdateRefused(notWindows);
  }

  UpdateChannel out;
  out.sequence = sequence->get<std::int64_t>();
  for (const Json& entry : *releases) out.releases.append(releaseFrom(entry, releaseBase));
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
