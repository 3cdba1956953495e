#pragma once

// Reading what the service and the drafts hold for a live file: the updates
// to apply with where they came from, the state a draft stands for while the
// service cannot be read, whether a read is behind a draft, and what the user
// is told about another member's edit that cannot be applied. Used by the
// parts of WritingCollabSession.

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

#include "models/json.h"
#include "models/writing.h"

namespace quorvel {

// An update to apply: the service's snapshot (which must apply), an update
// of the log (with who sent it), or a draft's snapshot.
struct CollabIncoming {
  QString payload;
  std::optional<CollaborationState::Update> from;
  bool required = false;
};

std::optional<QString> collabTextAt(const Json& object, const char* key);
qint64 collabIntAt(const Json& object, const char* key);

// The stored file's version when the read gave one.
std::optional<qint64> collabReadVersion(const CollaborationState& read);

// The state a draft stands for when the service cannot be read.
CollaborationState collabStateOfDraft(const Json& draft);

// Whether the service's state is older than one a draft was made on: an
// epoch's log, snapshot and stored file only ever move forward, so a state
// behind the draft is another state under the same name (a service that
// started over), and merging the draft into it would repeat the text.
bool collabBehindDraft(const CollaborationState& read, const Json& draft);

// What the user is told of an update that is left out, and why ("too-large",
// or the bundle's reason): who sent it (the project's name for a member,
// never one the update claims) and when, the time alone when it is `today`.
QString collabSkippedMessage(const std::optional<CollaborationState::Update>& from, const QString& reason,
                             const std::function<std::optional<QString>(const QString&)>& memberName,
                             const QDate& today);

}  // namespace quorvel
