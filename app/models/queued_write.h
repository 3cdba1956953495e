#pragma once

// The client's own bookkeeping of unsent work: one outbox entry, and the record
// of what was kept across a sign-out. The local store keeps both, so their
// stored forms must keep reading what earlier versions wrote.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// One entry of the outbox of writes made on this computer.
struct QueuedWrite {
  // Entries of kind "api" and "capture" are replayed with `id` as their
  // "Idempotency-Key"; annotation entries go through the annotation sync call.
  static inline const QString kApi = QStringLiteral("api");
  static inline const QString kAnnotation = QStringLiteral("annotation");
  static inline const QString kCapture = QStringLiteral("capture");

  QString id;
  QString kind;
  std::optional<QString> projectId;
  std::optional<qint64> paperId;
  Json payload = Json::object();
  qint64 attempts = 0;
  std::optional<QString> lastError;
  // How the last attempt failed: whether the service answered and would not
  // take the write as it stands, or the write never got through (no answer, a
  // dropped connection, a service busy or down) and goes again as it is. A
  // caller that undoes a refused write on screen keeps one that only waits.
  enum class Failure { none, unsent, refused };
  Failure lastFailure = Failure::none;

  // The payload of a queued service request: {"method", "path", "body"?,
  // "query"?, "label"}, body and query only when given.
  static Json apiPayload(const QString& method, const QString& path, const std::optional<Json>& body,
                         const std::optional<Json>& query, const QString& label);
  // The payload of a queued import: {"input", "folder_id"?, "into_inbox"?,
  // "file_path"?}; into_inbox only when set, the others only when given.
  static Json capturePayload(const QString& input, std::optional<qint64> folderId, bool intoInbox,
                             const std::optional<QString>& filePath);

  friend bool operator==(const QueuedWrite&, const QueuedWrite&) = default;
};

// A list of texts that keeps the first occurrence of each, in insertion order.
class OrderedTextSet {
 public:
  OrderedTextSet() = default;
  OrderedTextSet(std::initializer_list<QString> texts);

  // False when the text is already held.
  bool insert(const QString& text);
  [[nodiscard]] bool contains(const QString& text) const { return _texts.contains(text); }
  [[nodiscard]] qsizetype size() const { return _texts.size(); }
  [[nodiscard]] bool isEmpty() const { return _texts.isEmpty(); }
  [[nodiscard]] const QList<QString>& values() const { return _texts; }
  [[nodiscard]] auto begin() const { return _texts.cbegin(); }
  [[nodiscard]] auto end() const { return _texts.cend(); }

  friend bool operator==(const OrderedTextSet&, const OrderedTextSet&) = default;

 private:
  QList<QString> _texts;
};

// The unsent work kept across a sign-out for one user.
struct KeptWrites {
  // None when no account was known at the sign-out: the writes are kept all
  // the same, and the user says which account sends them.
  std::optional<QString> userId;
  // How the user knows that account (its e-mail address, else its name),
  // when it was known at the sign-out.
  std::optional<QString> userLabel;
  OrderedTextSet writes;
  OrderedTextSet conflicts;
  OrderedTextSet writingDrafts;
  // Unsent items that were lost rather than kept; not part of count().
  qint64 dropped = 0;

  [[nodiscard]] qsizetype count() const { return writes.size() + conflicts.size() + writingDrafts.size(); }

  // {"user_id", "user_label", "writes", "conflicts", "writing_drafts",
  // "dropped"}; "user_label" only when known.
  [[nodiscard]] Json toJson() const;
  // Throws JsonTypeError for a non-object, for a present id list that is not a
  // list and for a "dropped" that is not a number.
  static KeptWrites fromJson(const Json& object);

  friend bool operator==(const KeptWrites&, const KeptWrites&) = default;
};

}  // namespace quorvel
