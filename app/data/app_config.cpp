#include "data/app_config.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QUrlQuery>

#include <array>

#ifndef QUORVEL_API_BASE_URL
#error "QUORVEL_API_BASE_URL must be defined by the build"
#endif
#ifndef QUORVEL_WEB_BASE_URL
#define QUORVEL_WEB_BASE_URL ""
#endif

namespace quorvel {

namespace {

QString withoutTrailingSlash(QString value) {
  if (value.endsWith(QLatin1Char('/'))) value.chop(1);
  return value;
}

// A dotted-quad IPv4 address in its usual form (four decimal parts of 0..255),
// as bytes. Other numeric spellings are not addresses here: isLocalHost treats
// them as numbers written as host names.
std::optional<std::array<quint8, 4>> dottedQuad(const QString& text) {
  static const QRegularExpression form(QStringLiteral(R"(^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$)"));
  const auto match = form.match(text);
  if (!match.hasMatch()) return std::nullopt;
  std::array<quint8, 4> bytes{};
  for (int i = 0; i < 4; ++i) {
    const int part = match.captured(i + 1).toInt();
    if (part > 255) return std::nullopt;
    bytes[static_cast<std::size_t>(i)] = static_cast<quint8>(part);
  }
  return bytes;
}

bool isNumberWrittenAsHost(const QString& host) {
  static const QRegularExpression part(QStringLiteral(R"(^(\d+|0x[0-9a-f]+)$)"));
  const QStringList parts = host.split(QLatin1Char('.'));
  for (const QString& each : parts) {
    if (!part.match(each).hasMatch()) return false;
  }
  return true;
}

}  // namespace

ReleaseConfigurationException::ReleaseConfigurationException(QString name)
    : _name(std::move(name)),
      _message(QStringLiteral("This release needs a production HTTPS URL for ") + _name +
               QStringLiteral(". Rebuild with -D") + _name +
               QStringLiteral("=<production-url>. Localhost, loopback and emulator hosts are not allowed.")),
      _what(_message.toStdString()) {}

AppConfig::AppConfig(QString apiBaseUrl, std::optional<QString> webBaseUrl)
    : _apiBaseUrl(std::move(apiBaseUrl)), _webBaseUrl(std::move(webBaseUrl)) {}

AppConfig AppConfig::fromEnvironment() {
#ifdef QUORVEL_RELEASE
  constexpr bool release = true;
#else
  constexpr bool release = false;
#endif
  return fromValues(QStringLiteral(QUORVEL_API_BASE_URL), QStringLiteral(QUORVEL_WEB_BASE_URL), release);
}

AppConfig AppConfig::fromValues(const QString& apiBaseUrl, const std::optional<QString>& webBaseUrl,
                                bool release) {
  const std::optional<QString> web =
      webBaseUrl.has_value() && !webBaseUrl->isEmpty() ? webBaseUrl : std::nullopt;
  if (release) {
    requireReleaseUrl(apiBaseUrl, QStringLiteral("QUORVEL_API_BASE_URL"));
    if (web) requireReleaseUrl(*web, QStringLiteral("QUORVEL_WEB_BASE_URL"));
  }
  return AppConfig(withoutTrailingSlash(apiBaseUrl),
                   web ? std::optional<QString>(withoutTrailingSlash(*web)) : std::nullopt);
}

QString AppConfig::webBaseUrl() const { return _webBaseUrl ? *_webBaseUrl : webOriginForApi(_apiBaseUrl); }

QUrl AppConfig::webUri(const QString& path, const WebQuery& query) const {
  QUrl address(webBaseUrl());
  address.setPath(withoutTrailingSlash(address.path()) + path);
  if (!query.isEmpty()) {
    QUrlQuery items;
    for (const auto& [key, value] : query) {
      items.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(key)),
                         QString::fromUtf8(QUrl::toPercentEncoding(value)));
    }
    address.setQuery(items);
  }
  return address;
}

void requireReleaseUrl(const QString& value, const QString& name) {
  const auto refuse = [&name] { throw ReleaseConfigurationException(name); };
  if (value != value.trimmed()) refuse();
  const QUrl address(value, QUrl::StrictMode);
  if (!address.isValid()) refuse();
  if (address.scheme() != QStringLiteral("https")) refuse();
  if (address.authority().isEmpty() || address.host().isEmpty()) refuse();
  if (!address.userInfo().isEmpty()) refuse();
  if (address.hasQuery() || address.hasFragment()) refuse();
  if (isLocalHost(address.host())) refuse();
}

bool isLocalHost(const QString& host) {
  QString name = host.toLower();
  if (name.startsWith(QLatin1Char('['))) name.remove(0, 1);
  if (name.endsWith(QLatin1Char(']'))) name.chop(1);
  if (name.endsWith(QLatin1Char('.'))) name.chop(1);

  static const QStringList named = {QStringLiteral("localhost"),
                                    QStringLiteral("host.docker.internal"),
                                    QStringLiteral("gateway.docker.internal"),
                                    QStringLiteral("10.0.2.2"),
                                    QStringLiteral("10.0.3.2"),
                                    QStringLiteral("127")};
  if (named.contains(name) || name.endsWith(QStringLiteral(".localhost")) ||
      name.startsWith(QStringLiteral("127."))) {
    return true;
  }

  if (const auto quad = dottedQuad(name)) {
    const auto& bytes = *quad;
    return bytes[0] == 127 || (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0);
  }
  if (!name.contains(QLatin1Char(':'))) return isNumberWrittenAsHost(name);

  QHostAddress address;
  if (!address.setAddress(name) || address.protocol() != QAbstractSocket::IPv6Protocol) {
    return isNumberWrittenAsHost(name);
  }
  const Q_IPV6ADDR bytes = address.toIPv6Address();
  bool allZero = true;
  for (int i = 0; i < 16; ++i) allZero = allZero && bytes[i] == 0;
  if (allZero) return true;
  bool mappedPrefix = bytes[10] == 0xff && bytes[11] == 0xff;
  for (int i = 0; i < 10; ++i) mappedPrefix = mappedPrefix && bytes[i] == 0;
  if (mappedPrefix) {
    return isLocalHost(
        QStringLiteral("%1.%2.%3.%4").arg(bytes[12]).arg(bytes[13]).arg(bytes[14]).arg(bytes[15]));
  }
  return address.isLoopback();
}

QString webOriginForApi(const QString& apiBaseUrl) {
  const QUrl address(apiBaseUrl);
  QString host = address.host();
  int port = address.port();
  if (host.startsWith(QStringLiteral("api."))) host.remove(0, 4);
  if ((host == QStringLiteral("localhost") || host == QStringLiteral("127.0.0.1") ||
       host == QStringLiteral("10.0.2.2")) &&
      port == 4000) {
    port = 5173;
  }
  // An IPv6 host is written in brackets inside an address.
  if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
  QString origin = address.scheme() + QStringLiteral("://") + host;
  if (port >= 0) origin += QLatin1Char(':') + QString::number(port);
  return origin;
}

}  // namespace quorvel
