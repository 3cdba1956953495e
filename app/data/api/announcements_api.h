#pragma once

// The endpoint group of the announcements shown to the account. Not part of
// the facade: the announcements controller makes its own over the shared
// client.

#include <QList>
#include <QString>

#include <QCoroTask>

#include "models/json.h"

namespace quorvel {

class ApiClient;

class AnnouncementsApi {
 public:
  explicit AnnouncementsApi(ApiClient& client) : _client(client) {}

  // The announcement objects, in the order the service sends them.
  QCoro::Task<QList<Json>> list();
  QCoro::Task<> seen(QString announcementId);
  QCoro::Task<> dismiss(QString announcementId);

  // The id as one path segment: letters, digits and - _ . ! ~ * ' ( ) as they
  // are, every other character as the percent-encoded bytes of its UTF-8 form.
  // Throws std::invalid_argument for an empty id, "." and "..", which no
  // encoding keeps in its place.
  static QString idSegment(const QString& announcementId);

 private:
  QCoro::Task<> mark(const QString& announcementId, const char* action);

  ApiClient& _client;
};

}  // namespace quorvel
