/*
 * Reads the often-used fields of a mark once, in the private constructor, and the rest from the
 * kept object on demand. The default constructor and fromJson both end in that constructor, so the
 * defaults are set in one place. Later accessors go through wire(), which makes a new reader over
 * _raw for each call.
 */
#include "models/annotation_mark.h"

#include "models/value_reading.h"
#include "models/wire/annotations_wire.h"

namespace quorvel {

AnnotationMark::AnnotationMark() : AnnotationMark(nullptr) {}

AnnotationMark::AnnotationMark(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  // _raw is set in the initialiser list, so it is ready here even though it is declared last.
  const AnnotationWire mark(_raw);
  // A mark made on this computer is known by its client id until the service
  // gives it a text id; the client id may arrive as a number, and its text form
  // identifies the mark all the same.
  _clientId = mark.clientId();
  if (!_clientId) _clientId = jsonStringAt(mark, "client_id");
  _id = textOr(mark.id(), textOr(_clientId));
  _paperId = mark.paperId().value_or(0);
  _kind = textOr(mark.kind(), QStringLiteral("note"));
  _page = mark.page().value_or(1);
  _body = mark.body();
  _colourKey = textOr(mark.colourKey(), QStringLiteral("1"));
  const auto geometry = mark.geometry();
  // geometry() dereferences this pointer without a check, so the fallback has to be an empty
  // object and never null.
  _geometry = geometry ? geometry->shared() : objectOrEmpty(nullptr);
  _baseVersion = mark.version().value_or(1);
}

AnnotationMark AnnotationMark::fromJson(JsonPtr json) { return AnnotationMark(std::move(json)); }

AnnotationWire AnnotationMark::wire() const { return AnnotationWire(_raw); }

std::optional<QString> AnnotationMark::userId() const { return nonEmptyText(wire().authorId()); }
QString AnnotationMark::visibility() const { return textOr(wire().visibility(), QStringLiteral("private")); }
std::optional<QString> AnnotationMark::quote() const { return nonEmptyText(wire().quote()); }
QList<QString> AnnotationMark::tags() const { return nonBlankEntries(wire().tags()); }

QList<JsonPtr> AnnotationMark::replies() const {
  QList<JsonPtr> out;
  for (const auto& reply : listOr(wire().replies())) out.append(reply.shared());
  return out;
}

std::optional<QString> AnnotationMark::reply() const {
  const auto replies = listOr(wire().replies());
  if (replies.isEmpty()) return std::nullopt;
  return jsonStringAt(replies.last(), "body");
}

bool AnnotationMark::queued() const { return onlyTrue(wire().queued()); }

bool AnnotationMark::hasNote() const { return _kind == u"note" || (_body && !_body->trimmed().isEmpty()); }

bool AnnotationMark::isMine(const std::optional<QString>& userId) const {
  // The parameter hides the method of the same name, hence this->. An absent author equals no
  // given user id, and a mismatch still falls through to the flag.
  if (userId && *userId == this->userId()) return true;
  return onlyTrue(wire().isMine());
}

}  // namespace quorvel
