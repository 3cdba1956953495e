#pragma once

// One mark on a page of a paper's PDF (highlight, note, ink, ...): what the
// reader needs for drawing and syncing read once, the object kept as `raw`.
// The reader writes the JSON of its own marks into the offline store; this value
// only reads it.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class AnnotationWire;

class AnnotationMark {
 public:
  // An empty mark, the same as fromJson of an empty object.
  AnnotationMark();
  // Never fails: missing and mistyped fields take their defaults.
  static AnnotationMark fromJson(JsonPtr json);
  static AnnotationMark fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  // "id" when it is text; else the client id; else empty.
  [[nodiscard]] const QString& id() const { return _id; }
  // The text form of "client_id" (a number becomes its decimal text).
  [[nodiscard]] const std::optional<QString>& clientId() const { return _clientId; }
  [[nodiscard]] qint64 paperId() const { return _paperId; }
  [[nodiscard]] const QString& kind() const { return _kind; }
  [[nodiscard]] qint64 page() const { return _page; }
  [[nodiscard]] const std::optional<QString>& body() const { return _body; }
  [[nodiscard]] const QString& colourKey() const { return _colourKey; }
  // The geometry object; an empty object when absent or not an object.
  [[nodiscard]] const Json& geometry() const { return *_geometry; }
  // The service version the mark was based on.
  [[nodiscard]] qint64 baseVersion() const { return _baseVersion; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] std::optional<QString> userId() const;
  [[nodiscard]] QString visibility() const;
  [[nodiscard]] std::optional<QString> quote() const;
  [[nodiscard]] QList<QString> tags() const;
  [[nodiscard]] QList<JsonPtr> replies() const;
  // The last reply's body; absent without replies or when that body is empty.
  [[nodiscard]] std::optional<QString> reply() const;
  // Set by the reader on marks whose edit waits in the outbox.
  [[nodiscard]] bool queued() const;
  [[nodiscard]] bool hasNote() const;

  // Whether the signed-in user made the mark: by author id when one is given and
  // matches, else by the service's "is_mine".
  [[nodiscard]] bool isMine(const std::optional<QString>& userId) const;

 private:
  explicit AnnotationMark(JsonPtr raw);
  [[nodiscard]] AnnotationWire wire() const;

  QString _id;
  std::optional<QString> _clientId;
  qint64 _paperId = 0;
  QString _kind;
  qint64 _page = 1;
  std::optional<QString> _body;
  QString _colourKey;
  JsonPtr _geometry;
  qint64 _baseVersion = 1;
  JsonPtr _raw;
};

}  // namespace quorvel
