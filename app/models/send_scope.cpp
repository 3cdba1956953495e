/*
 * Builds the scopes a send can cover and reads the title back from whichever kind is held. Paper
 * ids go through one deduplication that keeps their order.
 */
#include "models/send_scope.h"

#include <QSet>

namespace quorvel {

namespace {

QList<qint64> distinctInOrder(const QList<qint64>& ids) {
  QList<qint64> kept;
  // The set answers membership while the list holds the order: 3, 1, 3, 2 gives 3, 1, 2.
  QSet<qint64> seen;
  for (const qint64 id : ids) {
    if (seen.contains(id)) continue;
    seen.insert(id);
    kept << id;
  }
  return kept;
}

}  // namespace

PaperSendScope::PaperSendScope(const QList<qint64>& paperIds, QString title)
    : _paperIds(distinctInOrder(paperIds)), _title(std::move(title)) {}

FolderSendScope folderSendScope(qint64 folderId, const QString& folderName) {
  return FolderSendScope{folderId, folderName + QStringLiteral(" and its subfolders")};
}

PaperSendScope pickedPapersScope(const QList<qint64>& paperIds, const std::optional<QString>& title) {
  // Duplicates go before counting, so 12, 12 is one paper and keeps its given title.
  const QList<qint64> distinct = distinctInOrder(paperIds);
  if (distinct.size() != 1)
    return PaperSendScope(distinct, QString::number(distinct.size()) + QStringLiteral(" selected papers"));
  return PaperSendScope(distinct, title.value_or(QStringLiteral("1 selected paper")));
}

QString sendScopeTitle(const SendScope& scope) {
  return std::visit(
      [](const auto& kind) -> QString {
        // Papers give their title through a method, the other kinds through a field, so the choice
        // must be made at compile time.
        if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, PaperSendScope>) {
          return kind.title();
        } else {
          return kind.title;
        }
      },
      scope);
}

}  // namespace quorvel
