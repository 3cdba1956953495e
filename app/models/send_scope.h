#pragma once

// What a send to Zotero or Notion covers: the whole project, one folder or
// chosen papers.

#include <QList>

#include <optional>
#include <variant>

namespace quorvel {

struct ProjectSendScope {
  friend bool operator==(const ProjectSendScope&, const ProjectSendScope&) = default;
};

struct FolderSendScope {
  qint64 folderId = 0;
  friend bool operator==(const FolderSendScope&, const FolderSendScope&) = default;
};

struct PaperSendScope {
  QList<qint64> paperIds;
  friend bool operator==(const PaperSendScope&, const PaperSendScope&) = default;
};

using SendScope = std::variant<ProjectSendScope, FolderSendScope, PaperSendScope>;

// The export calls take a folder id or paper ids, never both; a project scope
// gives neither.
inline std::optional<qint64> sendFolderId(const SendScope& scope) {
  if (const auto* folder = std::get_if<FolderSendScope>(&scope)) return folder->folderId;
  return std::nullopt;
}

inline std::optional<QList<qint64>> sendPaperIds(const SendScope& scope) {
  if (const auto* papers = std::get_if<PaperSendScope>(&scope)) return papers->paperIds;
  return std::nullopt;
}

}  // namespace quorvel
