#include "desktop/widgets/plain_editor/plain_fields.h"

#include <algorithm>
#include <unordered_set>

#include "desktop/widgets/plain_editor/plain_field.h"
#include "desktop/widgets/plain_editor/plain_layout.h"
#include "desktop/widgets/plain_editor/plain_spelling.h"

namespace quorvel {

PlainFieldSet::PlainFieldSet(PlainEditor* editor) : _editor(editor) {}

PlainFieldSet::~PlainFieldSet() = default;

QString PlainFieldSet::idOf(const PlainTextblock& textblock, const QList<int>& blockIds) {
  const int block = textblock.block();
  const int id = block >= 0 && block < blockIds.size() ? blockIds[block] : -1;
  QString out = QString::number(id) + QChar('/');
  const QList<int>& path = textblock.path();
  for (int i = 1; i < path.size(); ++i) {
    if (i > 1) out += QChar('.');
    out += QString::number(path[i]);
  }
  return out;
}

PlainField* PlainFieldSet::find(const QString& id) const {
  const auto it = _fields.find(id);
  return it == _fields.end() ? nullptr : it->second.get();
}

PlainField* PlainFieldSet::laidOutAt(QPointF p) const {
  PlainField* under = nullptr;
  for (const auto& [id, f] : _fields) {
    if (f->laidOut() && f->rect().contains(p)) under = f.get();
  }
  return under;
}

int PlainFieldSet::laidOutCount() const {
  int count = 0;
  for (const auto& [id, f] : _fields) count += f->laidOut() ? 1 : 0;
  return count;
}

void PlainFieldSet::clear() {
  _byBlock.clear();
  _fields.clear();
}

void PlainFieldSet::sync(const PlainLayout& layout, const QList<int>& blockIds,
                         const QSet<int>& changedBlocks, bool all, bool readOnly) {
  const auto& textblocks = layout.textblocks();
  const qsizetype blocks = std::min<qsizetype>(layout.blockCount(), blockIds.size());
  // The fields are kept per block id in place. A block that did not change
  // keeps its entry and its textblock objects, which the layout moved to
  // their new places: its fields have nothing to learn, and only the changed
  // blocks are looked at. Ids that went are looked for only when there are
  // more entries than blocks.
  QList<qsizetype> looked;
  if (all) {
    _byBlock.clear();
    for (qsizetype block = 0; block < blocks; ++block) looked << block;
  } else {
    for (const int block : changedBlocks) {
      if (block >= 0 && block < blocks) looked << block;
    }
  }
  std::unordered_set<const PlainField*> dropped;
  for (const qsizetype block : std::as_const(looked)) {
    const int id = blockIds[block];
    const auto [first, count] = layout.textblocksOf(block);
    auto known = _byBlock.find(id);
    std::vector<PlainField*> fields;
    for (qsizetype k = 0; k < count; ++k) {
      const auto& textblock = textblocks[size_t(first + k)];
      const QString fieldId = idOf(*textblock, blockIds);
      auto it = _fields.find(fieldId);
      if (it != _fields.end()) {
        it->second->update(textblock, readOnly);
      } else {
        it = _fields
                 .emplace(fieldId, std::make_unique<PlainField>(_editor, fieldId, textblock,
                                                                &PlainSpellChecker::platform(), readOnly))
                 .first;
      }
      fields.push_back(it->second.get());
    }
    if (known != _byBlock.end()) {
      for (PlainField* old : known->second) {
        if (std::find(fields.begin(), fields.end(), old) == fields.end()) dropped.insert(old);
      }
      known->second = std::move(fields);
    } else {
      _byBlock.emplace(id, std::move(fields));
    }
  }
  // Blocks that went take their fields with them.
  if (qsizetype(_byBlock.size()) > blocks) {
    std::unordered_set<int> kept(blockIds.begin(), blockIds.begin() + blocks);
    for (auto it = _byBlock.begin(); it != _byBlock.end();) {
      if (kept.contains(it->first)) {
        ++it;
        continue;
      }
      for (PlainField* old : it->second) dropped.insert(old);
      it = _byBlock.erase(it);
    }
  }
  if (all) {
    // Fields no block holds any more (every id is new): those of the old ids.
    std::unordered_set<const PlainField*> held;
    for (const auto& [id, fields] : _byBlock) held.insert(fields.begin(), fields.end());
    for (const auto& [fieldId, f] : _fields) {
      if (!held.contains(f.get())) dropped.insert(f.get());
    }
  }
  if (dropped.empty()) return;
  for (auto it = _fields.begin(); it != _fields.end();) {
    if (dropped.contains(it->second.get()))
      it = _fields.erase(it);
    else
      ++it;
  }
}

}  // namespace quorvel
