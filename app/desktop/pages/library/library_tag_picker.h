#pragma once

// The control that puts one tag on papers: a field that filters the
// project's tags as the user types, up to ten matching tags as chips, and a
// row that creates a new tag from the typed name. It decides only which name
// is picked; the host acts on it.

#include <QStringList>
#include <QWidget>

#include <functional>

#include "models/library_counts.h"

namespace quorvel {

class DTextField;

// What the picker shows for a typed text.
struct TagPickerView {
  QStringList suggestions;  // as the known tags spell them, at most ten
  bool alreadyApplied = false;
  std::optional<QString> create;  // the trimmed name a create row offers
};
TagPickerView tagPickerView(const QList<TagCount>& known, const QStringList& applied, const QString& text);
// The name a pick hands over, or none when nothing may be picked.
std::optional<QString> tagPickerPick(const QStringList& applied, const QString& name);

class LibraryTagPicker : public QWidget {
  Q_OBJECT
 public:
  LibraryTagPicker(QList<TagCount> known, QStringList applied, std::function<void(const QString&)> onPick,
                   QWidget* parent = nullptr);

  [[nodiscard]] DTextField* field() const { return _field; }
  // Picks the name as Enter, a chip or the create row would.
  void pick(const QString& name);

 private:
  void rebuild();

  QList<TagCount> _known;
  QStringList _applied;
  std::function<void(const QString&)> _onPick;
  DTextField* _field;
  QWidget* _results;
};

}  // namespace quorvel
