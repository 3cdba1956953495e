/*
 * Reads the JSON of a live file leniently: a missing or unreadable field becomes nullopt or 0, not
 * an error. On top of that, a draft can be recast as a CollaborationState, and a read can be
 * compared with a draft to see which is further on. The last function turns a refused update and
 * its reason code into one sentence for the user.
 */
#include "services/writing_collab_reading.h"

#include <QDateTime>

#include "models/json_helpers.h"

namespace quorvel {

std::optional<QString> collabTextAt(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  return found == object.end() ? std::nullopt : jsonString(*found);
}

// Non-object, missing key and unreadable number all give 0, so a caller can't tell a stored 0 from
// nothing. collabBehindDraft relies on it: a draft without "head" asks for no more than 0.
qint64 collabIntAt(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto found = object.find(key);
  return found == object.end() ? 0 : jsonInt(*found).value_or(0);
}

std::optional<qint64> collabReadVersion(const CollaborationState& read) {
  if (!read.raw() || !read.raw()->is_object() || !read.raw()->contains("version")) return std::nullopt;
  return jsonInt(read.raw()->at("version"));
}

// The draft's "head" and "checkpoint" become "head_seq" and "snapshot_seq"; a key the draft lacks
// stays absent instead of being filled with a default.
CollaborationState collabStateOfDraft(const Json& draft) {
  Json state = Json::object();
  state["initialized"] = true;
  for (const char* key : {"epoch", "snapshot", "content"}) {
    if (draft.contains(key)) state[key] = draft[key];
  }
  if (draft.contains("head")) state["head_seq"] = draft["head"];
  if (draft.contains("checkpoint")) state["snapshot_seq"] = draft["checkpoint"];
  if (draft.contains("version")) state["version"] = draft["version"];
  return CollaborationState::fromJson(std::move(state));
}

// One counter behind is enough: a read at head 7 against a draft at head 9 is behind, whatever the
// other two say. A read without a version is not judged by it, while a missing head or snapshot
// number counts as 0.
bool collabBehindDraft(const CollaborationState& read, const Json& draft) {
  return read.headSeq().value_or(0) < collabIntAt(draft, "head") ||
         read.snapshotSeq().value_or(0) < collabIntAt(draft, "checkpoint") ||
         (collabReadVersion(read) && *collabReadVersion(read) < collabIntAt(draft, "version"));
}

QString collabSkippedMessage(const std::optional<CollaborationState::Update>& from, const QString& reason,
                             const std::function<std::optional<QString>(const QString&)>& memberName,
                             const QDate& today) {
  QString who = QStringLiteral("another member");
  if (from && from->userId && !from->userId->isEmpty()) {
    const std::optional<QString> member = memberName ? memberName(*from->userId) : std::nullopt;
    who = member && !member->trimmed().isEmpty() ? member->trimmed() : QStringLiteral("a guest");
  }
  QString when;
  if (from && from->createdAt) {
    // Tried with milliseconds first, then without; a time neither form can read is left out of the
    // sentence. The date is compared after conversion to local time, so `today` has to be the
    // local date too.
    QDateTime at = QDateTime::fromString(*from->createdAt, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(*from->createdAt, Qt::ISODate);
    if (at.isValid()) {
      const QDateTime local = at.toLocalTime();
      when = QStringLiteral(" at ") + local.toString(local.date() == today
                                                         ? QStringLiteral("HH:mm")
                                                         : QStringLiteral("HH:mm 'on' d MMM yyyy"));
    }
  }
  QString why = QStringLiteral("it is damaged");
  // Matched by prefix, so a reason may carry detail after the code; any other reason keeps "it is
  // damaged".
  if (reason.startsWith(QLatin1String("too-large"))) {
    why = QStringLiteral("it is larger than the 6 MB an edit may be");
  } else if (reason.startsWith(QLatin1String("too-deep"))) {
    why = QStringLiteral("it nests the document more than 64 levels deep");
  }
  const QString what =
      from ? QStringLiteral("An edit by ") + who + when : QStringLiteral("A shared copy of this file");
  return what + QStringLiteral(" could not be applied and was skipped: ") + why +
         QStringLiteral(". Editing goes on from the file as it was before it.");
}

}  // namespace quorvel
