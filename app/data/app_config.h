#pragma once

// The two service addresses the application is built for: the JSON API's base
// address and the web application's base address. Both are fixed when the
// application is built (QUORVEL_API_BASE_URL, QUORVEL_WEB_BASE_URL); there is no
// configuration file and nothing to set at run time. A release build refuses to
// start with anything but a public https address, so a build pointed at a
// developer's machine can never reach users.

#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace quorvel {

// A build-time address that a release may not use. The message names the
// setting and how to rebuild with a proper one.
class ReleaseConfigurationException : public std::exception {
 public:
  explicit ReleaseConfigurationException(QString name);

  // The name of the refused setting.
  [[nodiscard]] const QString& name() const { return _name; }
  [[nodiscard]] const QString& message() const { return _message; }
  [[nodiscard]] const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _name;
  QString _message;
  std::string _what;
};

// Query entries of a web address, kept in the order given.
using WebQuery = QList<std::pair<QString, QString>>;

class AppConfig {
 public:
  // The configuration this build was made with. A release build checks both
  // addresses (ReleaseConfigurationException); a development build takes them
  // as they are, so it can point at the local fixture service.
  static AppConfig fromEnvironment();
  // The same from given values; `release` decides whether they are checked. An
  // absent or empty web address means "derive it from the API address".
  static AppConfig fromValues(const QString& apiBaseUrl, const std::optional<QString>& webBaseUrl,
                              bool release);

  // Without a trailing "/".
  [[nodiscard]] const QString& apiBaseUrl() const { return _apiBaseUrl; }
  // The configured web base address, or else the web origin of the API address.
  [[nodiscard]] QString webBaseUrl() const;
  // The address of a page of the web application: `path` appended to the web
  // base's path; the query only when one is given.
  [[nodiscard]] QUrl webUri(const QString& path, const WebQuery& query = {}) const;

 private:
  AppConfig(QString apiBaseUrl, std::optional<QString> webBaseUrl);

  QString _apiBaseUrl;
  std::optional<QString> _webBaseUrl;
};

// Throws ReleaseConfigurationException(name) unless `value` is an https address
// with a host, without surrounding blanks, user information, query or fragment,
// and its host is not local by isLocalHost. A path and a port are allowed.
void requireReleaseUrl(const QString& value, const QString& name);

// Whether a host names this machine, a container's host or an emulator's
// host: localhost names, loopback and all-zero addresses (also mapped into
// IPv6), and numbers written as host names (such as "2130706433" or
// "0x7f.1"), which resolvers read as addresses.
[[nodiscard]] bool isLocalHost(const QString& host);

// The web origin that belongs to an API address: its scheme, its host without
// a leading "api." and its port when it states one (the local API port 4000
// maps to the web development port 5173); no path.
[[nodiscard]] QString webOriginForApi(const QString& apiBaseUrl);

}  // namespace quorvel
