#pragma once

// The part of a project library that an Ask question covers: the whole library,
// one folder with or without its subfolders, one paper or papers chosen one by
// one. Built here and sent to the service, always as all four members.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class AskScope {
 public:
  // The whole library.
  AskScope() = default;

  static AskScope folder(qint64 folderId, bool includeSubfolders = true);
  static AskScope paper(qint64 paperId);
  // The ids as given: not copied into order, not checked for repeats.
  static AskScope papers(QList<qint64> paperIds);

  // The kind as sent, unknown kinds included; an object without any of the four
  // members is the whole library.
  static AskScope fromJson(const JsonPtr& json);
  static AskScope fromJson(const Json& json);

  // {"kind", "folder_id", "include_subfolders", "file_ids"}, always all four.
  [[nodiscard]] Json toJson() const;

  [[nodiscard]] const QString& kind() const { return _kind; }
  [[nodiscard]] const std::optional<qint64>& folderId() const { return _folderId; }
  [[nodiscard]] bool includeSubfolders() const { return _includeSubfolders; }
  [[nodiscard]] const QList<qint64>& fileIds() const { return _fileIds; }

  // Equal kinds, folders and subfolder flags, and the same ids as many times
  // each, in any order. Comparing the ids as multisets keeps the relation
  // symmetric when ids repeat ([1, 1, 2] and [1, 2, 3] are not equal either
  // way round).
  friend bool operator==(const AskScope& a, const AskScope& b);

 private:
  AskScope(QString kind, std::optional<qint64> folderId, bool includeSubfolders, QList<qint64> fileIds);

  QString _kind = QStringLiteral("library");
  std::optional<qint64> _folderId;
  bool _includeSubfolders = false;
  QList<qint64> _fileIds;
};

// Combines the kind, the folder, the subfolder flag and the number of ids, so
// scopes whose ids differ only in order hash alike.
size_t qHash(const AskScope& scope, size_t seed = 0);

// The short key of a scope that routes and links carry: "library",
// "folder:<id>" (":only" appended when subfolders are left out),
// "paper:<id>" or "papers:<ids joined by ','>". Reading keeps the ids that
// are integers above zero and skips the other pieces; "papers" with one id
// reads as that paper; a key that names no scope gives none.
std::optional<AskScope> askScopeFromView(const QString& text);
// The key of a scope.
QString encodeAskScope(const AskScope& scope);

}  // namespace quorvel
