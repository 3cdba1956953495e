#pragma once

// The list shown over the note's body while a "[[" link is typed: the
// current targets of the query, one row each; a click picks one.

#include <QList>

#include <functional>

#include "desktop/pages/notes/note_surfaces.h"
#include "models/project_note.h"

class QVBoxLayout;

namespace quorvel {

class NoteLinkPicker : public NoteBox {
 public:
  explicit NoteLinkPicker(std::function<void(const NoteLinkTarget&)> pick, QWidget* parent = nullptr);

  // Made again only when the targets changed.
  void setTargets(const QList<NoteLinkTarget>& targets);
  // Forgets what was shown, so the next targets are made again.
  void clear();

 private:
  std::function<void(const NoteLinkTarget&)> _pick;
  QVBoxLayout* _rows = nullptr;
  QString _shown;
};

}  // namespace quorvel
