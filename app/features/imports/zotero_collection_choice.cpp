/*
 * Keeps the collections' keys in preview order and a map from each key to its parent, and works
 * out subtrees by walking up that map. toggled() builds a new list and leaves the tree unchanged.
 */
#include "features/imports/zotero_collection_choice.h"

#include <QSet>

namespace quorvel {

ZoteroCollectionTree::ZoteroCollectionTree(const QList<ZoteroImportCollection>& collections) {
  _keys.reserve(collections.size());
  _parentOf.reserve(collections.size());
  for (const ZoteroImportCollection& collection : collections) {
    _keys << collection.key;
    _parentOf.insert(collection.key, collection.parent);
  }
}

bool ZoteroCollectionTree::liesUnder(const QString& key, const QString& ancestor) const {
  const auto start = _parentOf.constFind(key);
  if (start == _parentOf.constEnd()) return false;
  QString at = *start;
  for (qsizetype steps = 0; steps < _keys.size() && !at.isEmpty(); ++steps) {
    if (at == ancestor) return true;
    const auto up = _parentOf.constFind(at);
    if (up == _parentOf.constEnd()) return false;
    at = *up;
  }
  return false;
}

std::optional<QStringList> ZoteroCollectionTree::toggled(const std::optional<QStringList>& current,
                                                         const QString& key) const {
  const QStringList& choice = current ? *current : _keys;
  // With A over B and C and no choice yet, unticking B drops B and its ancestor A and leaves [C].
  // The result may be an empty list, which means nothing is chosen, unlike nullopt.
  if (choice.contains(key)) {
    // The ancestors of `key`, walked once, bounded like liesUnder.
    QSet<QString> above;
    QString at = _parentOf.value(key);
    for (qsizetype steps = 0; steps < _keys.size() && !at.isEmpty() && _parentOf.contains(at); ++steps) {
      above.insert(at);
      at = _parentOf.value(at);
    }
    QStringList kept;
    for (const QString& chosen : choice) {
      if (chosen == key || above.contains(chosen) || liesUnder(chosen, key)) continue;
      kept << chosen;
    }
    return kept;
  }
  const QSet<QString> chosen(choice.cbegin(), choice.cend());
  QStringList next;
  // Going through _keys keeps preview order. Ancestors are not added: ticking B beside C gives [B,
  // C], and only ticking A as well makes the list full and returns nullopt.
  for (const QString& each : _keys) {
    if (chosen.contains(each) || each == key || liesUnder(each, key)) next << each;
  }
  if (next.size() == _keys.size()) return std::nullopt;
  return next;
}

}  // namespace quorvel
