#pragma once

// Project notes: a note as the service or the offline cache holds it, its links
// and cited passages, the targets a link can point to, note templates, and the
// title a note without one shows.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// One link of a note to a paper or a note.
class NoteLink {
 public:
  static NoteLink fromJson(JsonPtr json);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // "paper" (also when absent) or "note".
  [[nodiscard]] QString kind() const;
  [[nodiscard]] QString id() const;
  [[nodiscard]] QString title() const;
  // "body" (also when absent) for a link written in the body; "manual" for a
  // paper the user linked without writing a link.
  [[nodiscard]] QString origin() const;

 private:
  explicit NoteLink(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// One cited passage of a paper.
class NoteCitation {
 public:
  static NoteCitation fromJson(JsonPtr json);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] qint64 fileId() const;
  [[nodiscard]] qint64 page() const;
  [[nodiscard]] QString quote() const;
  // The citation's number in the text.
  [[nodiscard]] std::optional<qint64> marker() const;
  // {"file_id", "page", "quote", "marker"?}: how a new note's citations are sent.
  [[nodiscard]] Json toJson() const;

 private:
  explicit NoteCitation(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class ProjectNote {
 public:
  // Throws JsonTypeError when "id" is missing or not text: a note without an id
  // cannot be saved, linked or deleted.
  static ProjectNote fromJson(JsonPtr json);
  static ProjectNote fromJson(Json json) { return fromJson(shareJson(std::move(json))); }
  // The notes of a list answer; elements without a text id are skipped rather
  // than failing the whole list.
  static QList<ProjectNote> listFromJson(const JsonPtr& list);

  [[nodiscard]] const QString& id() const { return _id; }
  [[nodiscard]] const QString& bodyMd() const { return _bodyMd; }
  // The version that the next save is based on.
  [[nodiscard]] qint64 version() const { return _version; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] std::optional<QString> title() const;
  // The title when it is not blank (untrimmed), else the body's first line.
  [[nodiscard]] QString displayTitle() const;
  [[nodiscard]] QList<QString> tags() const;
  [[nodiscard]] std::optional<qint64> folderId() const;
  // The paper the note belongs to.
  [[nodiscard]] std::optional<qint64> fileId() const;
  [[nodiscard]] bool isPinned() const;
  [[nodiscard]] std::optional<QDateTime> updatedAt() const;
  // The user's own note unless the service says otherwise.
  [[nodiscard]] bool isMine() const;
  [[nodiscard]] QString authorName() const;
  [[nodiscard]] QString visibility() const;
  // "manual", "ask" or "reader".
  [[nodiscard]] QString source() const;
  [[nodiscard]] QList<NoteLink> links() const;
  // Paper links with integer ids, each once, in order of first appearance.
  [[nodiscard]] QList<qint64> linkedPaperIds() const;
  // Paper links the user added by hand, in order, repeats kept.
  [[nodiscard]] QList<qint64> manualPaperIds() const;
  [[nodiscard]] QList<NoteCitation> citations() const;
  // The cited papers, each once, in order of first appearance.
  [[nodiscard]] QList<qint64> citedFileIds() const;

 private:
  ProjectNote(JsonPtr raw, QString id);

  QString _id;
  QString _bodyMd;
  qint64 _version = 1;
  JsonPtr _raw;
};

// A paper or note that a link can point to, offered while the user types one.
struct NoteLinkTarget {
  QString kind = QStringLiteral("paper");
  QString id;
  QString title;
  QString detail;  // a second line such as authors and year

  static NoteLinkTarget fromJson(const JsonPtr& json);
  // "[[kind:id|title]]", the title written so that it reads back as one label.
  [[nodiscard]] QString toWikiLink() const;

  friend bool operator==(const NoteLinkTarget&, const NoteLinkTarget&) = default;
};

// A reusable note body.
struct NoteTemplate {
  QString id;
  QString name;
  QString bodyMd;  // with its placeholders
  // A built-in template, which cannot be edited or deleted.
  bool builtIn = false;
  std::optional<QString> description;

  static NoteTemplate fromJson(const JsonPtr& json);

  friend bool operator==(const NoteTemplate&, const NoteTemplate&) = default;
};

// The first line of the body that is not empty once a leading run of "#" and
// the whitespace after it are removed, trimmed; "Untitled note" when none is.
QString titleFromBody(const QString& body);

}  // namespace quorvel
