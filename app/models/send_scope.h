#pragma once

// What a send to Zotero or Notion covers: the whole project, one folder with
// its subfolders, or chosen papers, with the title the send dialog names the
// choice by. Values are immutable once made.

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace quorvel {

struct ProjectSendScope {
  QString title = QStringLiteral("Whole project");
  friend bool operator==(const ProjectSendScope&, const ProjectSendScope&) = default;
};

struct FolderSendScope {
  qint64 folderId = 0;
  QString title;
  friend bool operator==(const FolderSendScope&, const FolderSendScope&) = default;
};

class PaperSendScope {
 public:
  // Keeps each id once, where it first occurs.
  PaperSendScope(const QList<qint64>& paperIds, QString title);

  [[nodiscard]] const QList<qint64>& paperIds() const { return _paperIds; }
  [[nodiscard]] const QString& title() const { return _title; }
  friend bool operator==(const PaperSendScope&, const PaperSendScope&) = default;

 private:
  QList<qint64> _paperIds;
  QString _title;
};

using SendScope = std::variant<ProjectSendScope, FolderSendScope, PaperSendScope>;

// The folder and everything under it, titled "<name> and its subfolders".
FolderSendScope folderSendScope(qint64 folderId, const QString& folderName);
// The picked papers. One distinct paper keeps the given title ("1 selected
// paper" without one); any other count is titled "<n> selected papers".
PaperSendScope pickedPapersScope(const QList<qint64>& paperIds,
                                 const std::optional<QString>& title = std::nullopt);

[[nodiscard]] QString sendScopeTitle(const SendScope& scope);

// The export calls take a folder id or paper ids, never both; a project scope
// gives neither.
inline std::optional<qint64> sendFolderId(const SendScope& scope) {
  if (const auto* folder = std::get_if<FolderSendScope>(&scope)) return folder->folderId;
  return std::nullopt;
}

inline std::optional<QList<qint64>> sendPaperIds(const SendScope& scope) {
  if (const auto* papers = std::get_if<PaperSendScope>(&scope)) return papers->paperIds();
  return std::nullopt;
}

}  // namespace quorvel
