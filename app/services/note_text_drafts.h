#pragma once

// What is typed into a note, kept in the encrypted store the moment it is
// typed, until the service or the outbox holds it. A kill, a crash or a
// project left at once then costs nothing: the next open of the project finds
// the draft and sends it. The drafts share the writing drafts' table (so an
// account change keeps and counts them with the other unsent work), as the
// drafts of the file "notes" of a writing "note:" and the project id.
//
// Writes go to the store's thread one at a time; while one runs, only the
// newest draft of each note waits. The writer keeps itself alive until the
// last waiting draft is stored, so a draft handed over just before its
// controller goes still lands. Once the store answers that it is closed, no
// further call is made (the store may be gone).

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "models/json.h"

namespace quorvel {

class LocalStore;

class NoteTextDrafts : public std::enable_shared_from_this<NoteTextDrafts> {
 public:
  static std::shared_ptr<NoteTextDrafts> of(LocalStore& store);

  struct Content {
    std::optional<QString> title;
    QString body;
    QStringList tags;
    bool operator==(const Content&) const = default;
  };

  // The draft of one note: the content, the version it was edited over, the
  // note's record as it was then and the time.
  [[nodiscard]] static Json make(const QString& accountId, const QString& projectId, const QString& noteId,
                                 const Content& content, qint64 baseVersion, const Json& record,
                                 const QString& updatedAt);
  [[nodiscard]] static QString noteIdOf(const Json& draft);
  [[nodiscard]] static Content contentOf(const Json& draft);
  [[nodiscard]] static qint64 baseVersionOf(const Json& draft);
  // The note's record kept with the draft (an empty object for none).
  [[nodiscard]] static Json recordOf(const Json& draft);

  // Hands the draft to the store now, or as soon as the write before it ends.
  void keep(Json draft);
  // True once every draft kept so far is stored; false when one could not be.
  QCoro::Task<bool> stored();
  // The account's drafts of the project's notes, newest first.
  QCoro::Task<QList<Json>> list(QString accountId, QString projectId);
  // Deletes the draft if it is still stored exactly as given.
  QCoro::Task<> remove(Json draft);

 private:
  explicit NoteTextDrafts(LocalStore& store) : _store(store) {}
  QCoro::Task<> drain();

  LocalStore& _store;
  // The newest draft of each note not yet handed to the store, by draft id.
  QHash<QString, Json> _waiting;
  QList<QString> _order;
  bool _writing = false;
  bool _closed = false;
  bool _failed = false;
  // Finished when the last write run ends with nothing waiting.
  SharedRun<bool> _idle;
};

}  // namespace quorvel
