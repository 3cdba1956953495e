#pragma once

// Which collections of a Zotero import preview are chosen after one is
// ticked or unticked. A choice of none means every collection (and the items
// in no collection). Ticking a collection takes its whole subtree; unticking
// one drops its subtree and its ancestors, which are then no longer whole.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/integrations.h"

namespace quorvel {

class ZoteroCollectionTree {
 public:
  explicit ZoteroCollectionTree(const QList<ZoteroImportCollection>& collections);

  // Whether walking up from `key`'s parent meets `ancestor` before a
  // top-level or unknown parent; at most as many steps as there are
  // collections, so a cycle of parents ends the walk.
  [[nodiscard]] bool liesUnder(const QString& key, const QString& ancestor) const;
  [[nodiscard]] const QStringList& keys() const { return _keys; }

  // The choice after `key` was toggled in `current`.
  [[nodiscard]] std::optional<QStringList> toggled(const std::optional<QStringList>& current,
                                                   const QString& key) const;

 private:
  QStringList _keys;
  QHash<QString, QString> _parentOf;
};

}  // namespace quorvel
