#pragma once

// The editor's fields, one per textblock of the layout, kept by id: a field
// whose textblock keeps its block id and place keeps its text, selection,
// composition and spelling over every edit. Only sync() makes and deletes
// fields; anything that holds one across a call that can edit (and so
// reload) holds a QPointer or the field's id.

#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace quorvel {

class PlainEditor;
class PlainField;
class PlainLayout;
class PlainTextblock;

class PlainFieldSet {
 public:
  explicit PlainFieldSet(PlainEditor* editor);
  ~PlainFieldSet();
  PlainFieldSet(const PlainFieldSet&) = delete;
  PlainFieldSet& operator=(const PlainFieldSet&) = delete;

  // A textblock's field id: its top-level block's id, then its path inside it.
  [[nodiscard]] static QString idOf(const PlainTextblock& textblock, const QList<int>& blockIds);

  [[nodiscard]] PlainField* find(const QString& id) const;
  // The last laid-out field whose rectangle holds the content point.
  [[nodiscard]] PlainField* laidOutAt(QPointF contentPoint) const;
  [[nodiscard]] int laidOutCount() const;
  [[nodiscard]] bool empty() const { return _fields.empty(); }

  // Every textblock of the layout gets its field. Blocks outside
  // `changedBlocks` (indexes) are known to hold the same textblocks, which
  // the layout moved: unless `all`, only the changed blocks are looked at.
  // Fields of textblocks that went are deleted.
  void sync(const PlainLayout& layout, const QList<int>& blockIds, const QSet<int>& changedBlocks, bool all,
            bool readOnly);
  void clear();

 private:
  PlainEditor* _editor;
  std::map<QString, std::unique_ptr<PlainField>> _fields;
  // Per block id, its fields in the order of its textblocks. They point into
  // _fields, and sync() rewrites both together.
  std::unordered_map<int, std::vector<PlainField*>> _byBlock;
};

}  // namespace quorvel
