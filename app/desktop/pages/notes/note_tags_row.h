#pragma once

// The note's tags under its title: one pill each, removable when the note
// can be edited, and a "Tag" button that opens a field for a new tag.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace quorvel {

class NoteTagsRow : public QWidget {
 public:
  struct Actions {
    std::function<void(const QString&)> add;
    std::function<void(const QString&)> remove;
    // The row opened or closed its field: its height may change.
    std::function<void()> changed;
  };

  explicit NoteTagsRow(Actions actions, QWidget* parent = nullptr);

  // Made again only when the tags, the editable flag or the field changed,
  // so the field keeps its focus while the pane refreshes.
  void setTags(const QStringList& tags, bool editable);

  [[nodiscard]] bool adding() const { return _adding; }

 private:
  void rebuild();
  // Trimmed and lower-cased; an empty text only closes the field.
  void submit(const QString& text);
  void setAdding(bool adding);

  Actions _actions;
  QHBoxLayout* _row = nullptr;
  QStringList _tags;
  bool _editable = false;
  bool _adding = false;
  QString _shown;
};

}  // namespace quorvel
