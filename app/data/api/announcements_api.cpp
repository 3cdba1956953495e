/*
 * Lists the account's announcements and reports them as seen or dismissed. Both reports go through
 * mark, which puts the id through idSegment first, so a refused id fails the task before anything
 * is sent.
 */
#include "data/api/announcements_api.h"

#include <QUrl>

#include <stdexcept>

#include "data/api/endpoint_support.h"

namespace quorvel {

QString AnnouncementsApi::idSegment(const QString& announcementId) {
  if (announcementId.isEmpty() || announcementId == QLatin1String(".") ||
      announcementId == QLatin1String("..")) {
    throw std::invalid_argument("An announcement id must name one path segment.");
  }
  // The id "a/b c" becomes "a%2Fb%20c". The result is pure ASCII, so fromLatin1 loses nothing.
  return QString::fromLatin1(QUrl::toPercentEncoding(announcementId, QByteArrayLiteral("!*'()")));
}

QCoro::Task<QList<Json>> AnnouncementsApi::list() {
  const Json answer = co_await endpoint::getObject(_client, QStringLiteral("/me/announcements"));
  co_return endpoint::objectsUnder(answer, "items");
}

QCoro::Task<> AnnouncementsApi::mark(const QString& announcementId, const char* action) {
  // Built before the first suspension, while the caller's id is alive.
  QString path = QStringLiteral("/me/announcements/") + idSegment(announcementId) + QLatin1Char('/') +
                 QLatin1String(action);
  co_await endpoint::sendOnly(_client, QStringLiteral("POST"), std::move(path), Json::object());
}

// The by-value id stays in this coroutine's frame while mark, which takes a reference, runs.
QCoro::Task<> AnnouncementsApi::seen(QString announcementId) { co_await mark(announcementId, "seen"); }

QCoro::Task<> AnnouncementsApi::dismiss(QString announcementId) { co_await mark(announcementId, "dismiss"); }

}  // namespace quorvel
